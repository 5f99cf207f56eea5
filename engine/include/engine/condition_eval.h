// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// An #if's condition evaluated as the preprocessor does for integer
// constant expressions (intmax_t and uintmax_t arithmetic, C's precedence),
// over what a configuration knows: three-valued, where a symbol not known
// leaves unknown whatever it decides.
#pragma once

#include <string_view>

#include "engine/configuration.h"

namespace nestmark {

enum class Truth : unsigned char { kUnknown, kFalse, kTrue };

struct ConditionValue {
  Truth truth = Truth::kUnknown;
  // A division or remainder by zero that some build the symbols allow
  // reaches; the truth is then unknown.
  bool division_by_zero = false;
};

// `condition` is the text after #if or #elif, to the end of the line.
// What cannot be read (a function-like macro's call, __has_include, a
// malformed expression, a condition continued on the next line) is unknown.
ConditionValue EvaluateCondition(std::string_view condition,
                                 const Configuration& known);

// `defined NAME` under the configuration.
Truth DefinedIn(std::string_view name, const Configuration& known);

}  // namespace nestmark

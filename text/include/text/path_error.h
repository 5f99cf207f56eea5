// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one form of an error about a file, whichever room meets it.
#pragma once

#include <string>
#include <string_view>

namespace nestmark {

// "PATH: reason": the text of every error that an outcome carries.
std::string PathError(std::string_view path, int err);

}  // namespace nestmark

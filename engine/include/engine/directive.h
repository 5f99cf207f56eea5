// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Directive classification: what a preprocessor line asks of the branch
// states, by six case-sensitive keyword tests that look anywhere in the rest
// of the line.
#pragma once

#include <string_view>

namespace nestmark {

// kKeepRestore (C rules alone): a restore that first keeps the branch just
// ended, unless one is kept already, for the merge to carry out instead of
// the last branch.
enum class DirectiveAction { kNone, kFork, kRestore, kMerge, kKeepRestore };

// The action that `line` asks for: kNone unless its first byte after the
// leading whitespace is '#'. The line ends at its first NUL.
DirectiveAction ClassifyDirective(std::string_view line);

// The same for the rest of a directive line, the bytes after its '#'. The
// rest must be followed by kScanPadding readable bytes.
DirectiveAction ClassifyDirectiveRest(std::string_view rest);

}  // namespace nestmark

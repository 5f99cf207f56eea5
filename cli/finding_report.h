// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A source's findings as compilers report them: by line, under the function
// they are in, each followed by its source line with a caret under the
// column and by notes for the lines it refers to.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/finding_kinds.h"

namespace nestmark::cli {

// Follows a C source line by line and tells the function whose body a line
// is in, by the layout most C is written in: a head that begins at column 1
// with NAME( and whose body ends with a '}' at column 1.
class FunctionTracker {
 public:
  // The function `line` (without its line end) is in; empty outside.
  std::string_view Feed(std::string_view line);

 private:
  std::string pending_;   // a head whose body has not begun
  std::string function_;  // the function whose body is open
  std::string before_;    // the function a '}' at column 1 ends
};

// The function name a line starting at column 1 declares, or empty.
std::string HeadName(std::string_view line);

// `line` as a terminal shows it, with tabs to stops of 8 and every control
// character or byte that is no UTF-8 as <XX>, and the display column of the
// byte `byte_column` (1 for the first) in it.
struct DisplayLine {
  std::string text;
  int64_t caret = 0;  // 0: no column
};
DisplayLine Display(std::string_view line, int64_t byte_column);

// The lines of a source a report quotes, and the function each is in.
struct QuotedLine {
  std::string text;  // may be cut to a window around the columns shown
  std::string function;
};
using QuotedLines = std::map<int64_t, QuotedLine>;

// Reads the lines `wanted` of the regular file at `path` (none from a
// stream, which cannot be read twice). Empty when it cannot be read; when
// no descriptor is free, `wait_for_descriptors` (if any) is called once
// and the file tried again.
QuotedLines ReadQuotedLines(
    const std::string& path, const std::vector<int64_t>& wanted,
    const std::function<void()>* wait_for_descriptors = nullptr);

struct ReportStyle {
  bool caret = true;      // the source line and its caret
  bool functions = true;  // "In function 'f':"
  bool color = false;
};

// The note told at a finding's related line, by its kind.
std::string_view RelatedNote(FindingKind kind);

// The findings of the source `path` (quoted for messages), sorted by line
// and column, in the style of compiler diagnostics. The first line of each
// stays "PATH:LINE:COL: warning: TEXT [KIND]".
std::string FormatReport(std::string_view path,
                         const std::vector<Finding>& findings,
                         const QuotedLines& lines, const ReportStyle& style);

// The findings sorted by line, then column, as they stood otherwise.
void SortFindings(std::vector<Finding>& findings);

}  // namespace nestmark::cli

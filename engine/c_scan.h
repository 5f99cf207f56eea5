// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the C rules carry from one line to the next within a file: an open
// comment, a literal or directive continued by backslash-newline, a raw
// string, and the skipped text of an #if 0 group.
#pragma once

#include <cstdint>
#include <string>

namespace nestmark {

struct CScan {
  enum class Mode : unsigned char {
    kCode,
    kBlockComment,
    kLineComment,  // a // comment continued onto this line
    kString,       // a literal continued onto this line
    kChar,
    kRaw,  // a raw string, until )delim"
  };
  Mode mode = Mode::kCode;
  bool directive = false;  // this line continues a directive
  // Conditionals open inside the #if 0 group being skipped; 0: none.
  int skipped = 0;
  std::string raw_end;  // ")delim\"" of the raw string open

  bool InComment() const { return mode == Mode::kBlockComment; }
  void Reset() { *this = CScan{}; }
};

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// One open document's bytes and its lines as the protocol counts them
// (LF, CR LF and a lone CR each end a line), with positions converted
// between byte offsets and the negotiated encoding's code units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "text/columns.h"

namespace nestmark::lsp {

enum class Encoding : unsigned char { kUtf8, kUtf16 };

struct Position {
  int64_t line = 0;
  int64_t character = 0;
  bool operator==(const Position&) const = default;
};

class TextDocument {
 public:
  explicit TextDocument(std::string text = {});

  const std::string& text() const { return text_; }
  size_t LineCount() const { return starts_.size(); }
  size_t LineStart(size_t line) const { return starts_[line]; }
  // Where the line's text ends, before its line end.
  size_t LineEnd(size_t line) const;
  // The line holding `offset` (a line end belongs to its line).
  size_t LineOf(size_t offset) const;

  // Positions past a line's end fall on its end, lines past the last on
  // the document's end.
  size_t Offset(Position p, Encoding enc) const;
  // An offset inside a character counts as that character's start.
  Position At(size_t offset, Encoding enc) const;

  // Puts `with` in place of [begin, end) (begin <= end <= size).
  void Replace(size_t begin, size_t end, std::string_view with);

 private:
  void IndexFrom(size_t line);
  std::string text_;
  std::vector<size_t> starts_;  // of every line; the first is 0
};

}  // namespace nestmark::lsp

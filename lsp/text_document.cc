// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/text_document.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "text/columns.h"

namespace nestmark::lsp {

namespace {

ColumnUnit UnitOf(Encoding enc) {
  return enc == Encoding::kUtf8 ? ColumnUnit::kByte : ColumnUnit::kUtf16;
}

}  // namespace

TextDocument::TextDocument(std::string text) : text_(std::move(text)) {
  starts_.assign(1, 0);
  IndexFrom(0);
}

// Indexes the line starts after line `line`, whose start is right.
void TextDocument::IndexFrom(size_t line) {
  starts_.resize(line + 1);
  const char* base = text_.data();
  const char* end = base + text_.size();
  for (const char* p = base + starts_[line]; p < end;) {
    // A lone CR is rare: LF is looked for first, CR within what it skips.
    const char* lf = static_cast<const char*>(memchr(p, '\n', end - p));
    const char* stop = lf ? lf : end;
    for (const char* cr; (cr = static_cast<const char*>(
                              memchr(p, '\r', stop - p))) != nullptr;) {
      if (cr + 1 == lf) break;
      p = cr + 1;
      starts_.push_back(p - base);
    }
    if (!lf) break;
    p = lf + 1;
    starts_.push_back(p - base);
  }
}

size_t TextDocument::LineEnd(size_t line) const {
  if (line + 1 >= starts_.size()) return text_.size();
  size_t e = starts_[line + 1] - 1;
  if (text_[e] == '\n' && e > starts_[line] && text_[e - 1] == '\r') --e;
  return e;
}

size_t TextDocument::LineOf(size_t offset) const {
  return static_cast<size_t>(
             std::upper_bound(starts_.begin(), starts_.end(), offset) -
             starts_.begin()) -
         1;
}

size_t TextDocument::Offset(Position p, Encoding enc) const {
  if (p.line < 0) return 0;
  if (static_cast<size_t>(p.line) >= starts_.size()) return text_.size();
  const size_t line = static_cast<size_t>(p.line);
  const size_t b = starts_[line], e = LineEnd(line);
  const char* s = text_.data();
  return static_cast<size_t>(AtColumn(s + b, s + e, p.character, UnitOf(enc)) -
                             s);
}

Position TextDocument::At(size_t offset, Encoding enc) const {
  offset = std::min(offset, text_.size());
  const size_t line = LineOf(offset);
  const size_t b = starts_[line];
  const size_t stop = std::min(offset, LineEnd(line));
  const char* s = text_.data();
  return {static_cast<int64_t>(line),
          ColumnOf(s + b, s + stop, s + text_.size(), UnitOf(enc))};
}

void TextDocument::Replace(size_t begin, size_t end, std::string_view with) {
  text_.replace(begin, end - begin, with);
  // A CR just before the edit may now pair with an LF, so its line is
  // indexed again too.
  size_t line = LineOf(begin > 0 ? begin - 1 : 0);
  IndexFrom(line);
}

}  // namespace nestmark::lsp

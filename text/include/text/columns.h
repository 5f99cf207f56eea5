// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Columns of a line of bytes in the units front ends give them in: bytes
// (the engine's), UTF-16 code units (the Language Server Protocol's, most
// editors') and code points (SARIF's, a terminal's). A byte that starts no
// well-formed UTF-8 sequence counts as one character of one unit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "text/utf8.h"

namespace nestmark {

enum class ColumnUnit : unsigned char { kByte, kUtf16, kCodePoint };

// The length of the character that starts at p (1 for a byte that starts
// no valid UTF-8 sequence) and its UTF-16 code units; p < end.
inline size_t CharBytes(const char* p, const char* end, int* units) {
  *units = 1;
  if (static_cast<unsigned char>(*p) < 0x80) return 1;
  uint32_t cp;
  const size_t n = DecodeUtf8(reinterpret_cast<const unsigned char*>(p),
                              reinterpret_cast<const unsigned char*>(end), cp);
  if (n == 4) *units = 2;  // a surrogate pair
  return n == 0 ? 1 : n;   // a byte that is no UTF-8 counts as one
}

// The column, from 0, of `stop` in a line that starts at `b`: the units of
// the whole characters before it, each read no further than `end` (a
// character that `stop` cuts is not counted).
inline int64_t ColumnOf(const char* b, const char* stop, const char* end,
                        ColumnUnit unit) {
  if (unit == ColumnUnit::kByte) return stop - b;
  int64_t n = 0;
  for (const char* at = b; at < stop;) {
    int units;
    const size_t len = CharBytes(at, end, &units);
    if (at + len > stop) break;
    n += unit == ColumnUnit::kUtf16 ? units : 1;
    at += len;
  }
  return n;
}

// Where column `column` (from 0) of the line [b, e) starts: a column inside
// a character falls on its start, one past the line's end on the end.
inline const char* AtColumn(const char* b, const char* e, int64_t column,
                            ColumnUnit unit) {
  if (column <= 0) return b;
  if (unit == ColumnUnit::kByte) return e - b < column ? e : b + column;
  const char* at = b;
  for (int64_t n = 0; at < e;) {
    int units;
    const size_t len = CharBytes(at, e, &units);
    const int count = unit == ColumnUnit::kUtf16 ? units : 1;
    if (n + count > column) break;
    n += count;
    at += len;
  }
  return at;
}

}  // namespace nestmark

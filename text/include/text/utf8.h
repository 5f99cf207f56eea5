// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Well-formed UTF-8, as the view and the messages tell it from other bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nestmark {

// The length of the well-formed UTF-8 sequence at [p, e) and its code
// point, or 0 when there is none (overlong forms, surrogates and cut
// sequences included); p < e.
inline size_t DecodeUtf8(const unsigned char* p, const unsigned char* e,
                         uint32_t& cp) {
  const unsigned char c = p[0];
  size_t n;
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    n = 2;
    cp = c & 0x1F;
  } else if (c >= 0xE0 && c <= 0xEF) {
    n = 3;
    cp = c & 0x0F;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    n = 4;
    cp = c & 0x07;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (static_cast<size_t>(e - p) < n) return 0;
  for (size_t i = 1; i < n; ++i) {
    if (p[i] < (i == 1 ? lo : 0x80) || p[i] > (i == 1 ? hi : 0xBF)) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  return n;
}

}  // namespace nestmark

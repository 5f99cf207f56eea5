// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// C identifiers as the preprocessor reads them in directives: the bytes of
// a name and the name at a place.
#pragma once

#include <array>
#include <string_view>

namespace nestmark::c_detail {

constexpr bool IsIdent(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9') || c == '_';
}

// A header may define a hundred thousand long names: one load a byte.
inline constexpr std::array<bool, 256> kIdentByte = [] {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c)
    t[static_cast<size_t>(c)] = IsIdent(static_cast<char>(c));
  return t;
}();

// The name that starts at p ("X" of "X(a) a"); empty when none does.
inline std::string_view NameAt(const char* p, const char* end) {
  const char* n = p;
  while (p < end && kIdentByte[static_cast<unsigned char>(*p)]) ++p;
  if (p == n || (*n >= '0' && *n <= '9')) return {};
  return {n, static_cast<size_t>(p - n)};
}

}  // namespace nestmark::c_detail

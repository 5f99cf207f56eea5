// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/quoting.h"

#include <algorithm>

namespace nestmark::cli {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

}  // namespace

std::string QuoteName(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), [](char c) {
        return IsControl(static_cast<unsigned char>(c));
      }))
    return std::string(name);
  std::string out;
  bool quoted = false;  // inside '...'
  for (char ch : name) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsControl(c)) {
      if (quoted) out += '\'';
      quoted = false;
      out += "$'\\";
      switch (c) {
        case '\a': out += 'a'; break;
        case '\b': out += 'b'; break;
        case '\t': out += 't'; break;
        case '\n': out += 'n'; break;
        case '\v': out += 'v'; break;
        case '\f': out += 'f'; break;
        case '\r': out += 'r'; break;
        default:
          out += static_cast<char>('0' + (c >> 6));
          out += static_cast<char>('0' + ((c >> 3) & 7));
          out += static_cast<char>('0' + (c & 7));
      }
      out += '\'';
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    if (c == '\'')
      out += "'\\''";
    else
      out += ch;
  }
  if (quoted) out += '\'';
  return out;
}

std::string QuoteMessage(std::string_view message) {
  // No reason holds ": ", so the last one ends the path.
  const size_t colon = message.rfind(": ");
  if (colon == std::string_view::npos) return QuoteName(message);
  return QuoteName(message.substr(0, colon)) +
         std::string(message.substr(colon));
}

}  // namespace nestmark::cli

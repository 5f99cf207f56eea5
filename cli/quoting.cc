// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/quoting.h"

#include <cstdint>

#include "text/utf8.h"

namespace nestmark::cli {

namespace {

// The length of the well-formed UTF-8 sequence at the start of `s` (not
// empty) and its code point, or 0 when there is none.
size_t DecodeUtf8(std::string_view s, uint32_t& cp) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  return nestmark::DecodeUtf8(p, p + s.size(), cp);
}

// Characters a terminal acts on or that move, break or hide the text
// around them: C1 controls (some terminals take U+009B as CSI), the
// bidirectional marks, embeddings, overrides and isolates, the line and
// paragraph separators, and the zero-width spaces.
bool IsUnsafe(uint32_t c) {
  return (c >= 0x80 && c <= 0x9F) || c == 0x61C || c == 0x200B || c == 0x200E ||
         c == 0x200F || (c >= 0x2028 && c <= 0x202E) || c == 0x2060 ||
         (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
}

// The length of the unsafe piece at the start of `s`: a control byte, an
// unsafe character, or a byte that begins no well-formed UTF-8; 0 when the
// first character is safe.
size_t UnsafeAt(std::string_view s) {
  const auto c = static_cast<unsigned char>(s[0]);
  if (c < 0x80) return c < 0x20 || c == 0x7F ? 1 : 0;
  uint32_t cp = 0;
  const size_t n = DecodeUtf8(s, cp);
  if (n == 0) return 1;
  return IsUnsafe(cp) ? n : 0;
}

// The length of the safe character at the start of `s`.
size_t SafeLength(std::string_view s) {
  uint32_t cp = 0;
  const size_t n = DecodeUtf8(s, cp);
  return n == 0 ? 1 : n;
}

void AppendEscape(std::string& out, unsigned char c) {
  out += '\\';
  switch (c) {
    case '\a': out += 'a'; return;
    case '\b': out += 'b'; return;
    case '\t': out += 't'; return;
    case '\n': out += 'n'; return;
    case '\v': out += 'v'; return;
    case '\f': out += 'f'; return;
    case '\r': out += 'r'; return;
    default:
      out += static_cast<char>('0' + (c >> 6));
      out += static_cast<char>('0' + ((c >> 3) & 7));
      out += static_cast<char>('0' + (c & 7));
  }
}

bool AllSafe(std::string_view name) {
  for (size_t at = 0; at < name.size(); at += SafeLength(name.substr(at)))
    if (UnsafeAt(name.substr(at)) != 0) return false;
  return true;
}

}  // namespace

std::string QuoteName(std::string_view name) {
  if (name.empty()) return "''";  // as the shell reads an empty word
  if (AllSafe(name)) return std::string(name);
  std::string out;
  bool quoted = false;  // inside '...'
  for (size_t at = 0; at < name.size();) {
    const std::string_view rest = name.substr(at);
    if (const size_t n = UnsafeAt(rest)) {
      if (quoted) out += '\'';
      quoted = false;
      out += "$'";
      for (size_t i = 0; i < n; ++i)
        AppendEscape(out, static_cast<unsigned char>(rest[i]));
      out += '\'';
      at += n;
      continue;
    }
    if (!quoted) out += '\'';
    quoted = true;
    const size_t n = SafeLength(rest);
    if (rest[0] == '\'')
      out += "'\\''";
    else
      out.append(rest.substr(0, n));
    at += n;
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

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// How file names appear in messages: a name with a control character (a
// newline above all) would break the one-line-per-message form that people
// and scripts read, and one with a bidirectional control or bytes that are
// no UTF-8 would let the terminal reorder or garble the line, so such a
// name is quoted the way a shell reads it back.
#pragma once

#include <string>
#include <string_view>

namespace nestmark::cli {

// `name` as it is when every character is safe on a terminal; otherwise
// quoted for the shell, each unsafe character or byte as $'\n' or $'\ooo'
// (one octal escape a byte, so it reads back byte for byte in any locale):
// 'a'$'\n''b'. Unsafe are C0 and C1 controls, DEL, the bidirectional
// controls and marks, the line and paragraph separators, zero-width
// spaces, and every byte that is not part of well-formed UTF-8; other
// UTF-8 (accents, CJK) stays as it is.
std::string QuoteName(std::string_view name);

// A "PATH: reason" message with its PATH quoted by QuoteName.
std::string QuoteMessage(std::string_view message);

}  // namespace nestmark::cli

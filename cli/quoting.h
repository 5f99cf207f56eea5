// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// How file names appear in messages: a name with a control character (a
// newline above all) would break the one-line-per-message form that people
// and scripts read, so it is quoted the way a shell reads it back.
#pragma once

#include <string>
#include <string_view>

namespace nestmark::cli {

// `name` as it is when it holds no control character; otherwise quoted for
// the shell, with each control character as $'\n' or $'\ooo':
// 'a'$'\n''b'.
std::string QuoteName(std::string_view name);

// A "PATH: reason" message with its PATH quoted by QuoteName.
std::string QuoteMessage(std::string_view message);

}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <sys/uio.h>

#include <string>

#include "cli/progress.h"
#include "engine/listing_writer.h"

namespace nestmark::cli {

namespace {

// The sequences compilers use: a colour, then erase to the end of the line
// so that a line that scrolls keeps no colour; and back to plain.
constexpr std::string_view kBold = "\033[01m\033[K";
constexpr std::string_view kRed = "\033[01;31m\033[K";
constexpr std::string_view kMagenta = "\033[01;35m\033[K";
constexpr std::string_view kCyan = "\033[01;36m\033[K";
constexpr std::string_view kPlain = "\033[m\033[K";

}  // namespace

bool UseColor(Options::When when, bool is_terminal, const char* term,
              const char* no_color) {
  switch (when) {
    case Options::When::kAlways: return true;
    case Options::When::kNever: return false;
    case Options::When::kAuto: break;
  }
  if (no_color && *no_color) return false;
  return is_terminal && TakesEscapes(term);
}

void Messages::Error(std::string_view text) const { Error({}, text); }

void Messages::Error(std::string_view place, std::string_view text) const {
  std::string line;
  if (color_) {
    line.append(kRed).append("nestmark-cli:").append(kPlain).append(" ");
    if (!place.empty())
      line.append(kBold).append(place).append(":").append(kPlain).append(" ");
  } else {
    line.append("nestmark-cli: ");
    if (!place.empty()) line.append(place).append(": ");
  }
  line.append(text).append("\n");
  Put(line);
}

std::string DiagnosticLine(std::string_view path, int64_t line_number,
                           std::string_view label, std::string_view text,
                           int64_t column, std::string_view kind, bool color) {
  std::string place =
      std::string(path) + ":" + std::to_string(line_number) + ":";
  if (column > 0) place += std::to_string(column) + ":";
  std::string line;
  if (color) {
    line.append(kBold).append(place).append(kPlain).append(" ");
    line.append(label == "note" ? kCyan : kMagenta)
        .append(label)
        .append(":")
        .append(kPlain);
  } else {
    line.append(place).append(" ").append(label).append(":");
  }
  line.append(" ").append(text);
  if (!kind.empty()) line.append(" [").append(kind).append("]");
  line.append("\n");
  return line;
}

void Messages::Warning(std::string_view path, int64_t line_number,
                       std::string_view text, int64_t column,
                       std::string_view kind) const {
  Put(DiagnosticLine(path, line_number, "warning", text, column, kind, color_));
}

void Messages::Plain(std::string_view text) const { Put(text); }

void Messages::Put(std::string_view bytes) const {
  if (progress_) return progress_->Write(bytes);
  iovec v{const_cast<char*>(bytes.data()), bytes.size()};
  WriteFully(fd_, &v, 1);
}

}  // namespace nestmark::cli

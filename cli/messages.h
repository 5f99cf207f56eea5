// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli's messages on standard error: errors and -W findings, each
// written whole, in the colours of compiler diagnostics when chosen, and
// never into the middle of the progress line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cli/options.h"

namespace nestmark::cli {

class ProgressLine;

// "PATH:LINE:COL: LABEL: TEXT [KIND]\n" as compilers write it, the place in
// bold and the label ("warning" in magenta, "note" in cyan) in colour when
// `color` is set; no COL when `column` is 0, no [KIND] when `kind` is
// empty.
std::string DiagnosticLine(std::string_view path, int64_t line,
                           std::string_view label, std::string_view text,
                           int64_t column, std::string_view kind, bool color);

// Whether messages are coloured: always, never, or (auto) on a terminal
// that takes escape sequences (see TakesEscapes), unless NO_COLOR is set
// to anything but "".
bool UseColor(Options::When when, bool is_terminal, const char* term,
              const char* no_color);

class Messages {
 public:
  explicit Messages(int fd) : fd_(fd) {}
  void set_color(bool on) { color_ = on; }
  bool color() const { return color_; }
  // Messages clear this line first while it is set.
  void set_progress(ProgressLine* line) { progress_ = line; }

  // "nestmark-cli: TEXT", as compilers colour the label of an error: the
  // name in bold red, the text plain.
  void Error(std::string_view text) const;
  // "nestmark-cli: PLACE: TEXT", with the place (a path, or LIST:N) in bold
  // as well.
  void Error(std::string_view place, std::string_view text) const;
  // "PATH:LINE:COL: warning: TEXT [KIND]" as compilers write it, the place
  // in bold, "warning:" in magenta; no COL when `column` is 0, no [KIND]
  // when `kind` is empty.
  void Warning(std::string_view path, int64_t line, std::string_view text,
               int64_t column = 0, std::string_view kind = {}) const;
  // Lines as they are, such as a hint after a usage error or a report.
  void Plain(std::string_view text) const;

 private:
  void Put(std::string_view bytes) const;
  int fd_;
  bool color_ = false;
  ProgressLine* progress_ = nullptr;
};

}  // namespace nestmark::cli

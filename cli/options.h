// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Command-line options of nestmark-cli.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli/file_selection.h"
#include "engine/compile_commands.h"
#include "engine/configuration.h"
#include "engine/context.h"
#include "engine/listing_writer.h"

namespace nestmark::cli {

struct Options {
  ProcessOptions process;
  std::string output;  // empty or -: standard output
  std::string html;    // the folder of the HTML view; empty: no view
  bool html_standalone = false;  // pages with their own script and style
  std::string json;    // the JSON Lines output; empty: none
  FlushMode flush = FlushMode::kBlocks;
  int jobs = 0;  // 0: one per processor
  // MiB of markers a listing may pass before it stops; 0: no limit.
  uint64_t listing_limit = 1024;
  enum class Warnings { kOff, kOn, kError } warnings = Warnings::kOff;
  bool check = false;         // findings only, no listing
  std::string changed_since;  // a git revision; empty: every finding
  std::string sarif;          // the SARIF log; empty: none
  std::string sarif_root;     // what its paths are relative to; empty: .
  bool caret = true;          // the source line under a finding
  bool plain = false;         // no caret, no colour
  // auto: on a terminal only.
  enum class When { kAuto, kAlways, kNever };
  When color = When::kAuto;
  When progress = When::kAuto;
  FileSelection selection;  // what directory walks take
  std::vector<std::string> sources;
  // A list of sources (--files-from) read in its place among the SOURCE
  // arguments: after the first `after` of them.
  struct FileList {
    std::string path;  // - for standard input
    size_t after = 0;
  };
  std::vector<FileList> lists;
  char list_separator = '\n';  // '\0' with -0
  // What -D, -U, --defines-from and --kconfig make known, and what they
  // could not read ("PATH:LINE: reason"): warnings, not usage errors.
  Configuration configuration;
  // --compile-commands: each source's own compile line, over the above.
  std::optional<CompileCommands> compile_commands;
  std::vector<std::string> configuration_errors;
  bool help = false;
  bool version = false;
};

// Parses argv. On a usage error returns false and sets `error` to a one-line
// message without the program name.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The text of --help.
std::string UsageText();

}  // namespace nestmark::cli

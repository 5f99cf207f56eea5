// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Command-line options of nestmark-cli.
#pragma once

#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/listing_writer.h"

namespace nestmark::cli {

struct Options {
  ProcessOptions process;
  std::string output;  // empty: standard output
  FlushMode flush = FlushMode::kBlocks;
  int jobs = 0;  // 0: one per processor
  enum class Warnings { kOff, kOn, kError } warnings = Warnings::kOff;
  std::vector<std::string> sources;
  bool help = false;
  bool version = false;
};

// Parses argv. On a usage error returns false and sets `error` to a one-line
// message without the program name.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error);

// The text of --help.
std::string UsageText();

}  // namespace nestmark::cli

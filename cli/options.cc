// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>

namespace nestmark::cli {

namespace {

enum LongOnly { kMarkerCode = 256, kLineBuffered };

// A whole decimal number within [lo, hi], nothing else.
bool ParseNumber(const char* text, int lo, int hi, int& value) {
  const char* end = text + strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return text != end && ec == std::errc() && ptr == end && value >= lo &&
         value <= hi;
}

}  // namespace

std::string UsageText() {
  return "Usage: nestmark-cli [OPTION]... SOURCE...\n"
         "Append the block-marked listing of each C or C++ SOURCE to the "
         "result.\n"
         "A SOURCE that is a directory is searched for .c .cc .cpp .cxx .h .hh "
         ".hpp .hxx\n"
         "files; - reads standard input.\n"
         "\n"
         "  -o, --output=FILE      append to FILE (created when missing) "
         "instead of\n"
         "                         standard output\n"
         "  -m, --marker=CHAR      marker character after each block number "
         "(default :)\n"
         "      --marker-code=N    the marker character by its code, 1 to 255\n"
         "  -s, --spaces=N         spaces after each marker, 0 to 100 "
         "(default 0)\n"
         "  -k, --keep-indent      keep each line's leading whitespace\n"
         "      --line-buffered    write every listing line the moment it is "
         "complete\n"
         "                         (lists one file at a time)\n"
         "  -j, --jobs=N           list up to N files at once (default: one "
         "per processor);\n"
         "                         the result is the same for every N\n"
         "  -W, --warnings[=error] report on standard error where the brace "
         "structure\n"
         "                         breaks (PATH:LINE: warning: ...); with "
         "=error, exit 3\n"
         "                         when there is any such warning\n"
         "  -h, --help             show this help and exit\n"
         "  -V, --version          show the version and exit\n"
         "\n"
         "Exit status: 0 when every source was listed, 1 when a source could "
         "not be\n"
         "listed or the result could not be written, 2 for a usage error, "
         "3 for\n"
         "warnings found with =error.\n";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'},
      {"marker", required_argument, nullptr, 'm'},
      {"marker-code", required_argument, nullptr, kMarkerCode},
      {"spaces", required_argument, nullptr, 's'},
      {"keep-indent", no_argument, nullptr, 'k'},
      {"line-buffered", no_argument, nullptr, kLineBuffered},
      {"jobs", required_argument, nullptr, 'j'},
      {"warnings", optional_argument, nullptr, 'W'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 0;  // a fresh scan, also when called more than once
  int c;
  int value = 0;
  while ((c = getopt_long(argc, argv, ":o:m:s:kj:WhV", kLong, nullptr)) != -1) {
    switch (c) {
      case 'o':
        if (*optarg == '\0') return error = "empty result file name", false;
        options.output = optarg;
        break;
      case 'm':
        if (strlen(optarg) != 1)
          return error = "marker must be exactly one byte: '" +
                         std::string(optarg) + "'",
                 false;
        options.process.MarkerChar = static_cast<unsigned char>(optarg[0]);
        break;
      case kMarkerCode:
        if (!ParseNumber(optarg, 1, 255, value))
          return error = "marker code must be 1 to 255: '" +
                         std::string(optarg) + "'",
                 false;
        options.process.MarkerChar = static_cast<unsigned char>(value);
        break;
      case 's':
        if (!ParseNumber(optarg, 0, 100, value))
          return error =
                     "spaces must be 0 to 100: '" + std::string(optarg) + "'",
                 false;
        options.process.SpaceCount = value;
        break;
      case 'k': options.process.KeepIndent = true; break;
      case 'j':
        if (!ParseNumber(optarg, 1, 1024, value))
          return error =
                     "jobs must be 1 to 1024: '" + std::string(optarg) + "'",
                 false;
        options.jobs = value;
        break;
      case kLineBuffered: options.flush = FlushMode::kEveryLine; break;
      case 'W':
        if (!optarg) {
          options.warnings = Options::Warnings::kOn;
        } else if (strcmp(optarg, "error") == 0) {
          options.warnings = Options::Warnings::kError;
        } else {
          return error = "--warnings takes only =error: '" +
                         std::string(optarg) + "'",
                 false;
        }
        break;
      case 'h': options.help = true; break;
      case 'V': options.version = true; break;
      case ':':
        return error = std::string("option requires an argument: ") +
                       argv[optind - 1],
               false;
      default:
        if (optopt != 0 && optopt < 256)
          error = std::string("invalid option: -") + static_cast<char>(optopt);
        else
          error = std::string("unrecognized option: ") + argv[optind - 1];
        return false;
    }
  }
  for (int i = optind; i < argc; ++i) options.sources.emplace_back(argv[i]);
  if (options.help || options.version) return true;
  if (options.sources.empty()) return error = "no source given", false;
  return true;
}

}  // namespace nestmark::cli

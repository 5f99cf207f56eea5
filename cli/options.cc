// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <getopt.h>

#include <charconv>
#include <cstring>

namespace nestmark::cli {

namespace {

enum LongOnly {
  kMarkerCode = 256,
  kLineBuffered,
  kLineEnds,
  kInclude,
  kExclude,
  kExcludeDir,
  kFilesFrom,
  kColor,
  kProgress,
  kNoProgress,
  kHtml,
};

// A whole decimal number within [lo, hi], nothing else.
bool ParseNumber(const char* text, int lo, int hi, int& value) {
  const char* end = text + strlen(text);
  auto [ptr, ec] = std::from_chars(text, end, value);
  return text != end && ec == std::errc() && ptr == end && value >= lo &&
         value <= hi;
}

// Why getopt_long refused an option, as its own messages would say.
std::string OptionError(int argc, char** argv, const option* longs) {
  const std::string arg = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
  bool long_option = optopt == 0;
  for (const option* o = longs; o->name && !long_option; ++o)
    long_option = o->val == optopt;  // a long option given an argument
  if (!long_option || arg.rfind("--", 0) != 0)
    return std::string("invalid option: -") + static_cast<char>(optopt);
  const std::string name = arg.substr(2, arg.find('=') - 2);
  std::string candidates, only;
  int count = 0;
  for (const option* o = longs; o->name; ++o) {
    if (name == o->name) {
      only = o->name;
      count = 1;
      break;
    }
    if (strncmp(o->name, name.c_str(), name.size()) == 0) {
      candidates += std::string(" '--") + o->name + "'";
      only = o->name;
      ++count;
    }
  }
  if (count > 1)
    return "option '--" + name + "' is ambiguous; possibilities:" + candidates;
  if (count == 1 && optopt != 0)
    return "option '--" + only + "' doesn't allow an argument";
  return "unrecognized option: " + arg;
}

bool ParseWhen(const char* text, Options::When& when) {
  if (strcmp(text, "auto") == 0) return when = Options::When::kAuto, true;
  if (strcmp(text, "always") == 0) return when = Options::When::kAlways, true;
  if (strcmp(text, "never") == 0) return when = Options::When::kNever, true;
  return false;
}

}  // namespace

std::string UsageText() {
  return R"(Usage: nestmark-cli [OPTION]... SOURCE...
  or:  nestmark-cli --html=DIR [OPTION]... SOURCE...
Append the block-marked listing of each C or C++ SOURCE to the result.
A SOURCE that is a directory is searched for C and C++ files (.c .h .C .H .cc
.cp .cpp .cxx .c++ .CPP .CXX .hh .hp .hpp .hxx .h++ .inl .ipp .tcc .tpp);
- reads standard input.

Listing:
  -o, --output=FILE      append to FILE (created when missing) instead of
                         standard output
  -m, --marker=CHAR      marker character after each block number (default :)
      --marker-code=N    the marker character by its code, 1 to 255
  -s, --spaces=N         spaces after each marker, 0 to 100 (default 0)
  -k, --keep-indent      keep each line's leading whitespace
      --line-ends=WHICH  end every line with crlf (the default) or lf
      --line-buffered    write every listing line the moment it is complete
                         (lists one file at a time)
  -j, --jobs=N           list up to N files at once (default: one per
                         processor); the result is the same for every N

HTML view:
      --html=DIR         write a foldable view instead: DIR/index.html and one
                         self-contained page per SOURCE, showing each line
                         with its markers, branch slots and findings; the
                         listing then goes only to -o FILE

Choosing the files:
      --include=GLOB     search directories only for files whose name
                         matches GLOB, instead of the C and C++ names
      --exclude=GLOB     skip files whose name matches GLOB in directories
      --exclude-dir=GLOB skip directories whose name matches GLOB
      --files-from=FILE  also list the files named in FILE, one per line
                         (- reads standard input)
  -0, --null             names in lists end with NUL, not with newline
  Files named on the command line or in a list are always listed.

Messages:
  -W, --warnings[=error] report on standard error where the brace structure
                         breaks (PATH:LINE: warning: ...); with =error (or
                         -Werror), exit 3 when there is any such warning
      --color[=WHEN]     colour warnings and errors: always (no WHEN), never
                         or auto (the default: on a terminal, unless NO_COLOR
                         is set)
      --progress         show progress on standard error, also when it is
                         no terminal
      --no-progress      never show progress (by default it is shown after
                         a second when standard error is a terminal and the
                         listing does not go to one)
  -h, --help             show this help and exit
  -V, --version          show the version and exit

Exit status: 0 when every source was listed, 1 when a source could not be
listed, a directory held no file to list or the result could not be written,
2 for a usage error, 3 for warnings found with =error.
)";
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  static const option kLong[] = {
      {"output", required_argument, nullptr, 'o'},
      {"marker", required_argument, nullptr, 'm'},
      {"marker-code", required_argument, nullptr, kMarkerCode},
      {"spaces", required_argument, nullptr, 's'},
      {"keep-indent", no_argument, nullptr, 'k'},
      {"line-buffered", no_argument, nullptr, kLineBuffered},
      {"html", required_argument, nullptr, kHtml},
      {"jobs", required_argument, nullptr, 'j'},
      {"line-ends", required_argument, nullptr, kLineEnds},
      {"include", required_argument, nullptr, kInclude},
      {"exclude", required_argument, nullptr, kExclude},
      {"exclude-dir", required_argument, nullptr, kExcludeDir},
      {"files-from", required_argument, nullptr, kFilesFrom},
      {"null", no_argument, nullptr, '0'},
      {"warnings", optional_argument, nullptr, 'W'},
      {"color", optional_argument, nullptr, kColor},
      {"progress", no_argument, nullptr, kProgress},
      {"no-progress", no_argument, nullptr, kNoProgress},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},
      {nullptr, 0, nullptr, 0},
  };
  opterr = 0;
  optind = 0;  // a fresh scan, also when called more than once
  int c;
  int value = 0;
  // A leading '-' hands over the SOURCE arguments in place, so that each
  // --files-from list keeps its place among them. -W takes its value only
  // when joined (-Werror), as a compiler does.
  while ((c = getopt_long(argc, argv, "-:o:m:s:kj:W::hV0", kLong, nullptr)) !=
         -1) {
    switch (c) {
      case 1: options.sources.emplace_back(optarg); break;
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
      case kHtml:
        if (*optarg == '\0') return error = "empty HTML folder name", false;
        options.html = optarg;
        break;
      case kLineEnds:
        if (strcmp(optarg, "crlf") == 0) {
          options.process.LineEnds = ProcessOptions::LineEnd::kCrLf;
        } else if (strcmp(optarg, "lf") == 0) {
          options.process.LineEnds = ProcessOptions::LineEnd::kLf;
        } else {
          return error = "--line-ends takes crlf or lf: '" +
                         std::string(optarg) + "'",
                 false;
        }
        break;
      case kInclude: options.selection.Include(optarg); break;
      case kExclude: options.selection.Exclude(optarg); break;
      case kExcludeDir: options.selection.ExcludeDir(optarg); break;
      case kFilesFrom:
        if (*optarg == '\0') return error = "empty list file name", false;
        options.lists.push_back({optarg, options.sources.size()});
        break;
      case '0': options.list_separator = '\0'; break;
      case kColor:
        if (!optarg) {
          options.color = Options::When::kAlways;
        } else if (!ParseWhen(optarg, options.color)) {
          return error = "--color takes always, never or auto: '" +
                         std::string(optarg) + "'",
                 false;
        }
        break;
      case kProgress: options.progress = Options::When::kAlways; break;
      case kNoProgress: options.progress = Options::When::kNever; break;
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
      default: error = OptionError(argc, argv, kLong); return false;
    }
  }
  for (int i = optind; i < argc; ++i) options.sources.emplace_back(argv[i]);
  if (options.help || options.version) return true;
  if (options.sources.empty() && options.lists.empty())
    return error = "no source given", false;
  bool list_on_stdin = false;
  for (const Options::FileList& list : options.lists)
    list_on_stdin |= list.path == "-";
  for (const std::string& source : options.sources)
    if (list_on_stdin && source == "-")
      return error = "standard input cannot be both a source and a list", false;
  return true;
}

}  // namespace nestmark::cli

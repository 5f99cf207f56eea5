// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <getopt.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstring>
#include <string>

#include "cli/option_table.h"
#include "engine/settings.h"

namespace nestmark::cli {

namespace {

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

// A listing setting by its description: the option's long name finds it.
bool ApplySetting(OptionId id, const char* arg, ProcessOptions& process,
                  std::string& error) {
  const char* name = "";
  for (const option* o = kLongOptions; o->name; ++o)
    if (o->val == static_cast<int>(id)) name = o->name;
  bool by_code = false;
  const ListingSetting& s = *FindSetting(name, &by_code);
  int value = 1;
  if (s.kind == SettingKind::kFlag) {
    s.set(process, value);
    return true;
  }
  const std::string noun(s.noun), given = std::string(": '") + arg + "'";
  auto range = [&] {
    return std::to_string(s.lo) + " to " + std::to_string(s.hi) + given;
  };
  switch (s.kind) {
    case SettingKind::kFlag: break;
    case SettingKind::kByte:
      if (by_code) {
        if (!ParseNumber(arg, s.lo, s.hi, value))
          return error = noun + " code must be " + range(), false;
      } else if (strlen(arg) != 1) {
        return error = noun + " must be exactly one byte" + given, false;
      } else {
        value = static_cast<unsigned char>(arg[0]);
      }
      break;
    case SettingKind::kNumber:
      if (!ParseNumber(arg, s.lo, s.hi, value))
        return error = noun + " must be " + range(), false;
      break;
    case SettingKind::kChoice:
      if (s.choices[0] == arg) {
        value = 0;
      } else if (s.choices[1] != arg) {
        return error = std::string("--").append(s.flag) + " takes " +
                       std::string(s.choices[0]) + " or " +
                       std::string(s.choices[1]) + given,
               false;
      }
      break;
  }
  s.set(process, value);
  return true;
}

bool ParseWhen(const char* text, Options::When& when) {
  if (strcmp(text, "auto") == 0) return when = Options::When::kAuto, true;
  if (strcmp(text, "always") == 0) return when = Options::When::kAlways, true;
  if (strcmp(text, "never") == 0) return when = Options::When::kNever, true;
  return false;
}

// What one option does to `options`, by the id that options.table gives it.
// Every id needs its case: a row without one is an error here, not a
// silently ignored option.
#pragma GCC diagnostic push
#pragma GCC diagnostic error "-Wswitch"
bool Apply(OptionId id, const char* arg, Options& options, std::string& error) {
  int value = 0;
  switch (id) {
    case OptionId::kOutput:
      if (*arg == '\0') return error = "empty result file name", false;
      options.output = arg;
      break;
    case OptionId::kMarker:
    case OptionId::kMarkerCode:
    case OptionId::kSpaces:
    case OptionId::kKeepIndent:
    case OptionId::kLineEnds:
    case OptionId::kLineNumber:
    case OptionId::kRules:
    case OptionId::kViewRules:
      return ApplySetting(id, arg, options.process, error);
    case OptionId::kJobs:
      // 0 is the default, one per processor, as make -j and xargs -P read it.
      if (!ParseNumber(arg, 0, 1024, value))
        return error = "jobs must be 0 to 1024: '" + std::string(arg) + "'",
               false;
      options.jobs = value;
      break;
    case OptionId::kListingLimit:
      // Up to a tebibyte of markers: past that only 0 makes sense.
      if (!ParseNumber(arg, 0, 1 << 20, value))
        return error = "listing limit must be 0 to 1048576 MiB: '" +
                       std::string(arg) + "'",
               false;
      options.listing_limit = static_cast<uint64_t>(value);
      break;
    case OptionId::kLineBuffered: options.flush = FlushMode::kEveryLine; break;
    case OptionId::kHtml:
      if (*arg == '\0') return error = "empty HTML folder name", false;
      options.html = arg;
      break;
    case OptionId::kHtmlStandalone: options.html_standalone = true; break;
    case OptionId::kJson:
      if (*arg == '\0') return error = "empty JSON Lines file name", false;
      options.json = arg;
      break;
    case OptionId::kInclude: options.selection.Include(arg); break;
    case OptionId::kExclude: options.selection.Exclude(arg); break;
    case OptionId::kExcludeDir: options.selection.ExcludeDir(arg); break;
    case OptionId::kFilesFrom:
      if (*arg == '\0') return error = "empty list file name", false;
      options.lists.push_back({arg, options.sources.size()});
      break;
    case OptionId::kNull: options.list_separator = '\0'; break;
    case OptionId::kColor:
      if (!arg) {
        options.color = Options::When::kAlways;
      } else if (!ParseWhen(arg, options.color)) {
        return error = "--color takes always, never or auto: '" +
                       std::string(arg) + "'",
               false;
      }
      break;
    case OptionId::kProgress: options.progress = Options::When::kAlways; break;
    case OptionId::kNoProgress: options.progress = Options::When::kNever; break;
    case OptionId::kWarnings:
      if (!arg) {
        options.warnings = Options::Warnings::kOn;
      } else if (strcmp(arg, "error") == 0) {
        options.warnings = Options::Warnings::kError;
      } else {
        return error =
                   "--warnings takes only =error: '" + std::string(arg) + "'",
               false;
      }
      break;
    case OptionId::kDefine:
    case OptionId::kUndefine:
    case OptionId::kDefinesFrom:
    case OptionId::kKconfig: {
      Configuration& c = options.configuration;
      std::vector<std::string> e =
          id == OptionId::kDefine        ? AddDefineOption(c, arg)
          : id == OptionId::kUndefine    ? AddUndefineOption(c, arg)
          : id == OptionId::kDefinesFrom ? AddDefinesFile(c, arg)
                                         : AddKconfigFile(c, arg);
      for (std::string& m : e)
        options.configuration_errors.push_back(std::move(m));
      break;
    }
    case OptionId::kCompileCommands: {
      if (*arg == '\0')
        return error = "empty compile_commands.json name", false;
      CompileCommands& db = options.compile_commands.emplace();
      for (std::string& m : db.Read(arg))
        options.configuration_errors.push_back(std::move(m));
      options.configuration.AddSource(db.path());
      break;
    }
    case OptionId::kCheck: options.check = true; break;
    case OptionId::kChangedSince:
      if (*arg == '\0')
        return error = "empty revision for --changed-since", false;
      options.changed_since = arg;
      break;
    case OptionId::kSarif:
      if (*arg == '\0') return error = "empty SARIF file name", false;
      options.sarif = arg;
      break;
    case OptionId::kSarifRoot:
      if (*arg == '\0') return error = "empty SARIF root folder name", false;
      options.sarif_root = arg;
      break;
    case OptionId::kNoDiagnosticsShowCaret: options.caret = false; break;
    case OptionId::kDiagnosticsPlainOutput: options.plain = true; break;
    case OptionId::kHelp: options.help = true; break;
    case OptionId::kVersion: options.version = true; break;
  }
  return true;
}
#pragma GCC diagnostic pop

}  // namespace

std::string UsageText() {
  static constexpr char kHead[] = R"(Usage: nestmark-cli [OPTION]... [SOURCE]...
  or:  nestmark-cli --html=DIR [OPTION]... [SOURCE]...
Append the block-marked listing of each C or C++ SOURCE to the result.
A SOURCE that is a directory is searched for C and C++ files (.c .h .C .H .cc
.cp .cpp .cxx .c++ .CPP .CXX .hh .hp .hpp .hxx .h++ .inl .ipp .tcc .tpp),
skipping the folders of version control (.git .hg .svn .bzr _darcs CVS).
With no SOURCE, or when SOURCE is -, read standard input.

)";
  static constexpr char kTail[] = R"(
Exit status: 0 when every source was listed, 1 when a source could not be
listed, a directory held no file to list or the result could not be written,
2 for a usage error, 3 for warnings found with =error. With --check: 0 when
no finding was reported, 1 when one was, 2 for trouble.
)";
  return kHead + std::string(kOptionHelp) + kTail;
}

bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
  // A leading '-' hands over the SOURCE arguments in place, so that each
  // --files-from list keeps its place among them; ':' tells a missing
  // argument from an unknown option. -W takes its value only when joined
  // (-Werror), as a compiler does.
  static const std::string shorts = std::string("-:") + kShortOptions;
  opterr = 0;
  optind = 0;  // a fresh scan, also when called more than once
  int c;
  while ((c = getopt_long(argc, argv, shorts.c_str(), kLongOptions, nullptr)) !=
         -1) {
    if (c == 1) {
      options.sources.emplace_back(optarg);
      continue;
    }
    if (c == ':')
      return error = std::string("option requires an argument: ") +
                     argv[optind - 1],
             false;
    bool known = false;
    for (const option* o = kLongOptions; o->name && !known; ++o)
      known = o->val == c;
    if (!known) return error = OptionError(argc, argv, kLongOptions), false;
    if (!Apply(static_cast<OptionId>(c), optarg, options, error)) return false;
  }
  for (int i = optind; i < argc; ++i) options.sources.emplace_back(argv[i]);
  if (options.help || options.version) return true;
  // With no source, standard input is read, as cat and grep do.
  if (options.sources.empty() && options.lists.empty())
    options.sources.emplace_back("-");
  if (options.check)
    for (const auto& [name, value] :
         {std::pair{"-o", &options.output}, std::pair{"--html", &options.html},
          std::pair{"--json", &options.json}})
      if (!value->empty())
        return error =
                   std::string("--check writes no listing or view: ") + name,
               false;
  if (options.sarif == "-") {
    // The listing goes to standard output unless -o, a view or --check
    // sends it elsewhere or nowhere.
    const bool views = !options.html.empty() || !options.json.empty();
    if (options.output == "-" || options.json == "-" ||
        (options.output.empty() && !views && !options.check))
      return error =
                 "standard output cannot take both the SARIF log and the "
                 "listing or the JSON Lines (give -o FILE or --check)",
             false;
  }
  if (options.output == "-" && options.json == "-")
    return error =
               "standard output cannot take both the listing and the JSON "
               "Lines",
           false;
  // A list named as a path to standard input (/dev/stdin, /proc/self/fd/0)
  // reads it too, when it is a stream that can be read once.
  struct stat in;
  const bool stream = fstat(STDIN_FILENO, &in) == 0 && !S_ISREG(in.st_mode) &&
                      !S_ISDIR(in.st_mode) && !S_ISBLK(in.st_mode);
  auto reads_stdin = [&](const std::string& path) {
    if (path == "-") return true;
    struct stat st;
    return stream && stat(path.c_str(), &st) == 0 && st.st_dev == in.st_dev &&
           st.st_ino == in.st_ino;
  };
  int lists_on_stdin = 0;
  for (const Options::FileList& list : options.lists)
    lists_on_stdin += reads_stdin(list.path);
  if (lists_on_stdin > 1)
    return error = "standard input cannot be more than one list", false;
  for (const std::string& source : options.sources)
    if (lists_on_stdin && source == "-")
      return error = "standard input cannot be both a source and a list", false;
  return true;
}

}  // namespace nestmark::cli

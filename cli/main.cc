// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli: block-marked listings of C and C++ sources from the shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/options.h"
#include "cli/parallel_lister.h"
#include "cli/source_walk.h"
#include "engine/file_processor.h"
#include "engine/identity.h"

namespace {

constexpr const char* kProgram = "nestmark-cli";

void Fail(const std::string& message) {
  std::string line = std::string(kProgram) + ": " + message + "\n";
  fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace nestmark;
  cli::Options options;
  std::string error;
  if (!cli::ParseOptions(argc, argv, options, error)) {
    Fail(error);
    fprintf(stderr, "Try '%s --help' for more information.\n", kProgram);
    return 2;
  }
  if (options.help) {
    fputs(cli::UsageText().c_str(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    printf("%s %s\n%s\n", kProgram, kVersion, kAuthorCredit);
    return fflush(stdout) == 0 ? 0 : 1;
  }

  ListingResult result{"standard output", STDOUT_FILENO, options.flush};
  if (!options.output.empty()) {
    // Try the result once up front, so that a result that cannot be opened
    // is one error, not one for every source.
    int fd = open(options.output.c_str(),
                  O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
      Fail(options.output + ": " + strerror(errno));
      return 1;
    }
    close(fd);
    result = ListingResult{options.output, -1, options.flush};
  }

  Context& ctx = ProcessContext();
  ctx.Options = options.process;
  StructureWatch watch;
  if (options.warnings != cli::Options::Warnings::kOff) ctx.Watch = &watch;
  bool failed = false;
  bool warned = false;
  std::string last_result_error;
  auto print_outcome = [&](const FileOutcome& outcome) {
    if (!outcome.source_error.empty()) Fail(outcome.source_error);
    // A result that fails keeps failing: say so once.
    if (!outcome.result_error.empty() &&
        outcome.result_error != last_result_error) {
      last_result_error = outcome.result_error;
      Fail(outcome.result_error);
    }
    failed |= !outcome.ok();
    for (const Finding& f : outcome.findings) {
      // The compiler style that editors and CI read.
      std::string line = outcome.source + ":" + std::to_string(f.line) +
                         ": warning: " + f.text + "\n";
      fwrite(line.data(), 1, line.size(), stderr);
      warned = true;
    }
  };
  auto report = [&](const std::string& e) {
    Fail(e);
    failed = true;
  };

  std::vector<ListingSource> sources;
  for (const std::string& arg : options.sources) {
    struct stat st;
    if (arg == "-") {
      sources.push_back(ListingSource{"-", STDIN_FILENO});
    } else if (stat(arg.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      std::vector<std::string> files;
      cli::FindSources(arg, files, report);
      for (std::string& f : files)
        sources.push_back(ListingSource{std::move(f)});
    } else {
      sources.push_back(ListingSource{arg});
    }
  }

  int jobs = options.jobs > 0 ? options.jobs : cli::AvailableProcessors();
  // Every line the moment it is complete means one file at a time.
  if (options.flush == FlushMode::kEveryLine) jobs = 1;
  if (jobs > 1 && sources.size() > 1) {
    cli::ListInParallel(ctx, sources, result, jobs, print_outcome);
  } else {
    for (const ListingSource& source : sources)
      print_outcome(ProcessFile(ctx, source, result));
  }
  if (failed) return 1;
  return warned && options.warnings == cli::Options::Warnings::kError ? 3 : 0;
}

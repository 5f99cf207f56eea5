// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli: block-marked listings of C and C++ sources from the shell.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "cli/html_run.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/parallel_lister.h"
#include "cli/progress.h"
#include "cli/source_list.h"
#include "engine/file_processor.h"
#include "engine/identity.h"

namespace {

constexpr const char* kProgram = "nestmark-cli";

nestmark::cli::Messages messages(STDERR_FILENO);

void Fail(const std::string& message) { messages.Error(message); }

}  // namespace

int main(int argc, char** argv) {
  using namespace nestmark;
  cli::Options options;
  std::string error;
  const bool parsed = cli::ParseOptions(argc, argv, options, error);
  messages.set_color(cli::UseColor(options.color, isatty(STDERR_FILENO),
                                   getenv("TERM"), getenv("NO_COLOR")));
  if (!parsed) {
    Fail(error);
    messages.Plain(std::string("Try '") + kProgram +
                   " --help' for more information.\n");
    return 2;
  }
  if (options.help) {
    fputs(cli::UsageText().c_str(), stdout);
    return fflush(stdout) == 0 ? 0 : 1;
  }
  if (options.version) {
    printf("%s (Nestmark) %s\n%s", kProgram, kVersion, kVersionNotice);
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
  std::unique_ptr<cli::ProgressLine> progress;
  std::unique_ptr<cli::ProgressRunner> progress_runner;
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
      messages.Warning(outcome.source, f.line, f.text);
      warned = true;
    }
    if (progress) progress->FileDone(outcome.bytes);
  };
  auto report = [&](const std::string& e) {
    Fail(e);
    failed = true;
  };

  const std::vector<ListingSource> sources =
      cli::CollectSources(options, report);
  if (cli::ShowProgress(options.progress, isatty(STDERR_FILENO),
                        options.output.empty() && isatty(STDOUT_FILENO))) {
    progress =
        std::make_unique<cli::ProgressLine>(STDERR_FILENO, sources.size());
    messages.set_progress(progress.get());
    progress_runner = std::make_unique<cli::ProgressRunner>(*progress);
  }

  int jobs = options.jobs > 0 ? options.jobs : cli::AvailableProcessors();
  // Every line the moment it is complete means one file at a time.
  if (options.flush == FlushMode::kEveryLine) jobs = 1;
  if (!options.html.empty()) {
    // The view; the listing too, from the same pass, when -o names a file.
    cli::HtmlRun run{options.html, {}, jobs, ctx.Watch != nullptr};
    if (!options.output.empty()) run.listing = result;
    ctx.Watch = nullptr;
    cli::WriteHtmlView(ctx, sources, run, print_outcome);
  } else if (jobs > 1 && sources.size() > 1) {
    cli::ListInParallel(ctx, sources, result, jobs, print_outcome);
  } else {
    for (const ListingSource& source : sources)
      print_outcome(ProcessFile(ctx, source, result));
  }
  progress_runner.reset();  // clears the line
  messages.set_progress(nullptr);
  if (failed) return 1;
  return warned && options.warnings == cli::Options::Warnings::kError ? 3 : 0;
}

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli: block-marked listings of C and C++ sources from the shell.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <system_error>

#include "cli/changed_lines.h"
#include "cli/finding_report.h"
#include "cli/messages.h"
#include "cli/options.h"
#include "cli/program_end.h"
#include "cli/progress.h"
#include "cli/quoting.h"
#include "cli/source_list.h"
#include "cli/view_run.h"
#include "engine/finding_kinds.h"
#include "engine/identity.h"
#include "run/file_processor.h"
#include "run/parallel_lister.h"
#include "views/html_writer.h"
#include "views/sarif_output.h"

namespace {

// The kinds of findings, for the SARIF log's rules.
std::vector<nestmark::SarifRule> SarifRules() {
  std::vector<nestmark::SarifRule> rules;
  for (const nestmark::FindingKindInfo& k : nestmark::FindingKinds())
    rules.push_back(
        {k.id, k.description, k.help, nestmark::LevelName(k.level)});
  return rules;
}

constexpr const char* kProgram = "nestmark-cli";
// How many times its source's size a listing's markers may come to before
// that is told.
constexpr uint64_t kMarkersPast = 64;

nestmark::cli::Messages messages(STDERR_FILENO);

void Fail(const std::string& message) { messages.Error(message); }
// A "PATH: reason" message, its path quoted and, in colour, in bold.
void FailAt(const std::string& message) {
  const std::string quoted = nestmark::cli::QuoteMessage(message);
  const size_t colon = quoted.rfind(": ");
  if (colon == std::string::npos) return Fail(quoted);
  messages.Error(std::string_view(quoted).substr(0, colon),
                 std::string_view(quoted).substr(colon + 2));
}

// Descriptors 0, 1 and 2 that are closed are opened on /dev/null, so that
// no file opened later takes their place (and with it messages, input or
// listings meant for another). Returns false when that is not possible;
// `stdout_closed` tells whether standard output was closed.
bool OpenStandardDescriptors(bool& stdout_closed) {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    if (fd == STDOUT_FILENO) stdout_closed = true;
    // The lowest free descriptor is the one that is closed.
    if (open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) != fd) return false;
  }
  return true;
}

// Says why the program ends; EndProgram calls it once no write is in
// progress, so the result ends with a whole line.
extern "C" void SayEnd(int sig) {
  nestmark::RemovePartialPages();
  static const char kInt[] = "nestmark-cli: interrupted (SIGINT)\n";
  static const char kTerm[] = "nestmark-cli: terminated (SIGTERM)\n";
  if (sig == SIGINT)
    (void)!write(STDERR_FILENO, kInt, sizeof kInt - 1);
  else
    (void)!write(STDERR_FILENO, kTerm, sizeof kTerm - 1);
  _exit(128 + sig);
}

extern "C" void OnEndingSignal(int sig) { nestmark::EndProgram(sig); }

// A reader that went away ends the program as it always does, but without
// the hidden files of the pages under way.
extern "C" void OnBrokenPipe(int sig) {
  nestmark::RemovePartialPages();
  signal(sig, SIG_DFL);
  raise(sig);
}

void SetUpSignals() {
  // A result past the file size limit is a write error ("File too large"),
  // not a silent end.
  signal(SIGXFSZ, SIG_IGN);
  nestmark::SetProgramEnd(SayEnd);
  for (int sig : {SIGINT, SIGTERM}) {
    struct sigaction old {};
    // A signal ignored by whoever started us stays ignored.
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
      continue;
    struct sigaction act {};
    act.sa_handler = OnEndingSignal;
    sigemptyset(&act.sa_mask);
    sigaction(sig, &act, nullptr);
  }
}

// Writes the text of --help or --version.
int Show(const std::string& text, bool stdout_closed) {
  iovec all{const_cast<char*>(text.data()), text.size()};
  int err =
      stdout_closed ? EBADF : nestmark::WriteFully(STDOUT_FILENO, &all, 1);
  if (err != 0) {
    messages.Error("standard output", strerror(err));
    return 1;
  }
  return 0;
}

int Main(int argc, char** argv) {
  using namespace nestmark;
  bool stdout_closed = false;
  if (!OpenStandardDescriptors(stdout_closed)) return 1;
  SetUpSignals();

  cli::Options options;
  std::string error;
  const bool parsed = cli::ParseOptions(argc, argv, options, error);
  messages.set_color(cli::UseColor(options.color, isatty(STDERR_FILENO),
                                   getenv("TERM"), getenv("NO_COLOR")));
  if (options.plain) messages.set_color(false);
  if (!parsed) {
    Fail(error);
    messages.Plain(std::string("Try '") + kProgram +
                   " --help' for more information.\n");
    return 2;
  }
  if (options.help) return Show(cli::UsageText(), stdout_closed);
  if (options.version)
    return Show(std::string(kProgram) + " (Nestmark) " + kVersion + "\n" +
                    kVersionNotice,
                stdout_closed);

  // Pages and the index replace files in the view folder by name: a result
  // there would be lost to them, and one message up front beats one per
  // page for a folder that cannot take them.
  if (!options.html.empty()) {
    for (const std::string* other : {&options.output, &options.json}) {
      if (other->empty() || *other == "-" ||
          !cli::InViewFolder(*other, options.html))
        continue;
      messages.Error(cli::QuoteName(*other),
                     "lies in the view folder " + cli::QuoteName(options.html) +
                         ", whose files the view replaces");
      return 2;
    }
    if (std::string e = cli::PrepareViewFolder(options.html); !e.empty()) {
      FailAt(e);
      return 1;
    }
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      signal(SIGPIPE, OnBrokenPipe);
  }

  // The result is opened once for the whole run: every listing goes to the
  // file opened here, also when it is renamed or replaced meanwhile, and a
  // FIFO's reader sees one stream.
  ListingResult result{"standard output", STDOUT_FILENO, options.flush};
  // -o - is standard output, also beside the views.
  const bool to_stdout = options.output.empty() || options.output == "-";
  if (!to_stdout) {
    int fd = OpenResult(options.output);
    if (fd < 0) {
      FailAt(PathError(options.output, errno));
      return 1;
    }
    result = ListingResult{options.output, fd, options.flush};
  }
  // The views are written instead of the listing, which then goes only to
  // -o FILE.
  const bool views = !options.html.empty() || !options.json.empty();
  if ((views || options.check) && options.output.empty())
    result = ListingResult{};
  ListingResult json;
  if (!options.json.empty()) {
    if (options.json == "-") {
      json = ListingResult{"standard output", STDOUT_FILENO, options.flush};
    } else {
      int fd = OpenResult(options.json);
      if (fd < 0) {
        FailAt(PathError(options.json, errno));
        return 1;
      }
      json = ListingResult{options.json, fd, options.flush};
    }
  }
  if (stdout_closed &&
      (result.fd == STDOUT_FILENO || json.fd == STDOUT_FILENO)) {
    messages.Error("standard output", strerror(EBADF));
    return 1;
  }

  // The SARIF log is opened up front, so that a file that cannot be
  // written is told before the run, and written whole at its end.
  std::unique_ptr<SarifLog> sarif;
  int sarif_fd = -1;
  if (!options.sarif.empty()) {
    std::string root = options.sarif_root.empty() ? "." : options.sarif_root;
    char* real = realpath(root.c_str(), nullptr);
    char* cwd = getcwd(nullptr, 0);
    if (!real || !cwd) {
      FailAt(PathError(root, errno));
      free(real);
      free(cwd);
      return 2;
    }
    sarif = std::make_unique<SarifLog>(real, cwd, kVersion, SarifRules());
    free(real);
    free(cwd);
    if (options.sarif == "-") {
      sarif_fd = STDOUT_FILENO;
    } else {
      sarif_fd = open(options.sarif.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (sarif_fd < 0) {
        FailAt(PathError(options.sarif, errno));
        return 1;
      }
    }
  }

  cli::ChangedLines changed;
  if (!options.changed_since.empty()) {
    if (std::string e = changed.Load(options.changed_since); !e.empty()) {
      Fail(e);
      return 2;
    }
  }

  Context ctx(options.process);
  const bool watch = options.warnings != cli::Options::Warnings::kOff ||
                     options.check || !options.sarif.empty();
  cli::ReportStyle style;
  style.caret = options.caret && !options.plain;
  style.color = messages.color() && !options.plain;
  bool failed = false;
  bool warned = false;
  std::unique_ptr<cli::ProgressLine> progress;
  std::unique_ptr<cli::ProgressRunner> progress_runner;
  std::set<std::string> told;  // result failures
  auto report_result_error = [&](const std::string& e) {
    // A result that fails keeps failing: say so once.
    if (e.empty() || !told.insert(e).second) return;
    FailAt(e);
    failed = true;
  };
  auto print_outcome = [&](FileOutcome& outcome) {
    if (!outcome.source_error.empty())
      FailAt(outcome.source_error);
    report_result_error(outcome.result_error);
    failed |= !outcome.ok();
    if (!options.changed_since.empty())
      std::erase_if(outcome.findings, [&](const Finding& f) {
        return !changed.Changed(outcome.source, f.line) &&
               !(f.related_line > 0 &&
                 changed.Changed(outcome.source, f.related_line));
      });
    if (!outcome.findings.empty()) {
      std::vector<Finding>& findings = outcome.findings;
      cli::SortFindings(findings);
      std::vector<int64_t> wanted;
      for (const Finding& f : findings) {
        wanted.push_back(f.line);
        if (f.related_line > 0) wanted.push_back(f.related_line);
      }
      const cli::QuotedLines lines = cli::ReadQuotedLines(
          outcome.source, wanted, outcome.wait_for_descriptors);
      if (sarif) {
        std::map<int64_t, std::string> texts;
        for (const auto& [n, q] : lines) texts.emplace(n, q.text);
        sarif->Add(outcome.source, findings, texts,
                   [](const Finding& f) { return cli::RelatedNote(f.kind); });
      }
      // The compiler style that editors and CI read.
      messages.Plain(cli::FormatReport(cli::QuoteName(outcome.source), findings,
                                       lines, style));
      warned = true;
    }
    // Markers repeat for every piece of a line deep in blocks, so that one
    // long line can make gigabytes: say so, once a file.
    if (outcome.marker_bytes > kMarkersPast * outcome.bytes + (1u << 20))
      messages.Warning(
          cli::QuoteName(outcome.source), 1,
          FindingText(FindingKind::kListingSize, std::to_string(kMarkersPast)),
          0, Id(FindingKind::kListingSize));
    // Entries that only carry an error are no file.
    if (progress && !outcome.source.empty()) progress->FileDone(outcome.bytes);
  };

  // In listing order, with the lists and folders that cannot be read named
  // in their places.
  const SourceEntries entries = cli::CollectEntries(options);
  size_t files = 0;
  for (size_t i = 0; i < entries.size(); ++i) files += !entries.IsError(i);
  if (cli::ShowProgress(options.progress, isatty(STDERR_FILENO),
                        to_stdout && isatty(STDOUT_FILENO))) {
    progress = std::make_unique<cli::ProgressLine>(STDERR_FILENO, files);
    messages.set_progress(progress.get());
    try {
      progress_runner = std::make_unique<cli::ProgressRunner>(*progress);
    } catch (const std::system_error&) {
      // No thread for it: no progress line.
      messages.set_progress(nullptr);
      progress.reset();
    }
  }

  const int jobs = cli::JobCount(options);
  if (views) {
    // The views; the listing too, from the same pass, when -o names a file.
    cli::ViewRun run{options.html, json, result, jobs, watch, progress.get()};
    cli::RunViews(ctx, entries, run, print_outcome);
  } else {
    ListInParallel(
        ctx, entries, result, jobs,
        [watch] { return std::make_unique<ListingOnly>(watch); },
        print_outcome);
  }
  progress_runner.reset();  // clears the line
  messages.set_progress(nullptr);
  for (const ListingResult* r : {&result, &json})
    if (r->fd >= 0 && close(r->fd) != 0)
      report_result_error(PathError(r->path, errno));
  if (sarif) {
    const std::string text = sarif->Text(failed);
    iovec all{const_cast<char*>(text.data()), text.size()};
    int err = WriteFully(sarif_fd, &all, 1);
    if (sarif_fd != STDOUT_FILENO && close(sarif_fd) != 0 && err == 0)
      err = errno;
    if (err != 0) {
      FailAt(PathError(options.sarif == "-" ? "standard output" : options.sarif,
                       err));
      failed = true;
    }
  }
  if (options.check) return failed ? 2 : warned ? 1 : 0;
  if (failed) return 1;
  return warned && options.warnings == cli::Options::Warnings::kError ? 3 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Main(argc, argv);
  } catch (const std::bad_alloc&) {
    // Where no file is to blame (the lists, the folders): said plainly.
    static const char kMessage[] = "nestmark-cli: Cannot allocate memory\n";
    (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
    return 1;
  }
}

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
#include <tuple>
#include <vector>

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
#include "engine/listing_sink.h"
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

// The signals that end the program as SIGTERM does (a closed terminal, a
// quit key, an alarm, a CPU time limit), each with its own word.
struct EndingSignal {
  int sig;
  const char* said;  // the whole message, for a signal handler's write
};
constexpr EndingSignal kEndingSignals[] = {
    {SIGINT, "nestmark-cli: interrupted (SIGINT)\n"},
    {SIGTERM, "nestmark-cli: terminated (SIGTERM)\n"},
    {SIGHUP, "nestmark-cli: hung up (SIGHUP)\n"},
    {SIGQUIT, "nestmark-cli: quit (SIGQUIT)\n"},
    {SIGALRM, "nestmark-cli: alarm clock (SIGALRM)\n"},
    {SIGXCPU, "nestmark-cli: CPU time limit exceeded (SIGXCPU)\n"},
};

// Says why the program ends; EndProgram calls it once no write is in
// progress, so the result ends with a whole line.
extern "C" void SayEnd(int sig) {
  nestmark::RemovePartialPages();
  nestmark::cli::TakeBackCutJsonLine();
  for (const EndingSignal& e : kEndingSignals)
    if (e.sig == sig) (void)!write(STDERR_FILENO, e.said, strlen(e.said));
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
  for (const EndingSignal& e : kEndingSignals) {
    const int sig = e.sig;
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

// Opens the output at `path` as OpenResult does; `made` tells whether this
// call created it, so that a run refused before it lists removes it again.
int OpenOutput(const std::string& path, bool& made) {
  made = false;
  const int fd = open(path.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0 || errno != EEXIST) {
    made = fd >= 0;
    return fd;
  }
  return nestmark::OpenResult(path);
}

// Whether two open outputs are one file, whose bytes would interleave (a
// device such as /dev/null may take both).
bool SameOutput(int a, int b) {
  struct stat x, y;
  if (a < 0 || b < 0 || fstat(a, &x) != 0 || fstat(b, &y) != 0) return false;
  return x.st_dev == y.st_dev && x.st_ino == y.st_ino && !S_ISCHR(x.st_mode) &&
         !S_ISBLK(x.st_mode);
}

// An output appended to whose last line has no end: what this run writes
// begins with `line_end`, so that it starts a line of its own. Returns the
// size the file had before (-1: nothing added) with the bytes added in
// `added`, or sets `err`.
off_t StartOnALine(int fd, std::string_view line_end, size_t& added,
                   int& err) {
  struct stat st;
  err = 0;
  added = 0;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
    return -1;
  // Written at its end: appended to, or where a shell's > left it.
  if (!(fcntl(fd, F_GETFL) & O_APPEND) && lseek(fd, 0, SEEK_CUR) != st.st_size)
    return -1;
  // The output is open for writing alone: its last byte is read through
  // another descriptor of the same file.
  const int in = open(("/proc/self/fd/" + std::to_string(fd)).c_str(),
                      O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  char last = '\n';
  const bool seen = pread(in, &last, 1, st.st_size - 1) == 1;
  close(in);
  if (!seen || last == '\n') return -1;
  // A CR LF cut after its CR needs only the LF.
  if (last == '\r' && line_end.size() == 2) line_end.remove_prefix(1);
  iovec v{const_cast<char*>(line_end.data()), line_end.size()};
  err = nestmark::WriteFully(fd, &v, 1);
  if (err != 0) return -1;
  added = line_end.size();
  return st.st_size;
}

// Takes back the line end StartOnALine added when nothing came after it.
void TakeBackLineStart(int fd, off_t before, size_t added) {
  struct stat st;
  if (before >= 0 && fstat(fd, &st) == 0 &&
      st.st_size == before + static_cast<off_t>(added))
    (void)!ftruncate(fd, before);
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
  // there would be lost to them.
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
  }

  // Every output is opened and checked before anything is listed; a run
  // refused meanwhile removes the files it made.
  std::vector<std::string> made;
  auto refuse = [&made](int status) {
    for (const std::string& path : made) unlink(path.c_str());
    return status;
  };
  // The result is opened once for the whole run: every listing goes to the
  // file opened here, also when it is renamed or replaced meanwhile, and a
  // FIFO's reader sees one stream.
  ListingResult result{"standard output", STDOUT_FILENO, options.flush};
  // -o - is standard output, also beside the views.
  const bool to_stdout = options.output.empty() || options.output == "-";
  if (!to_stdout) {
    bool created = false;
    int fd = OpenOutput(options.output, created);
    if (fd < 0) {
      FailAt(PathError(options.output, errno));
      return 1;
    }
    if (created) made.push_back(options.output);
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
      bool created = false;
      int fd = OpenOutput(options.json, created);
      if (fd < 0) {
        FailAt(PathError(options.json, errno));
        return refuse(1);
      }
      if (created) made.push_back(options.json);
      json = ListingResult{options.json, fd, options.flush};
    }
    // By any name (./r.txt, a link, /dev/stdout): one file, one stream.
    if (SameOutput(result.fd, json.fd)) {
      messages.Error(cli::QuoteName(json.path),
                     "takes the listing too; one file cannot hold both the "
                     "listing and the JSON Lines");
      return refuse(2);
    }
  }
  if (stdout_closed &&
      (result.fd == STDOUT_FILENO || json.fd == STDOUT_FILENO)) {
    messages.Error("standard output", strerror(EBADF));
    return refuse(1);
  }
  // One message up front beats one per page for a folder that cannot take
  // pages.
  if (!options.html.empty()) {
    if (std::string e = cli::PrepareViewFolder(options.html); !e.empty()) {
      FailAt(e);
      return refuse(1);
    }
    struct sigaction old {};
    if (sigaction(SIGPIPE, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
      signal(SIGPIPE, OnBrokenPipe);
  }
  // A source that is one of the outputs is refused, as the result is.
  ResultIdentity outputs = ResultIdentity::Of(result.fd);
  outputs.Also(json.fd, "the JSON output");
  result.identity = &outputs;
  // What is appended starts a line of its own.
  const std::string_view line_end =
      options.process.LineEnds == ProcessOptions::LineEnd::kLf ? "\n" : "\r\n";
  off_t result_before = -1, json_before = -1;
  size_t result_added = 0, json_added = 0;
  for (auto [r, end, before, added] :
       {std::tuple{&result, line_end, &result_before, &result_added},
        std::tuple{&json, std::string_view("\n"), &json_before, &json_added}}) {
    if (r->fd < 0) continue;
    int err = 0;
    *before = StartOnALine(r->fd, end, *added, err);
    if (err != 0) {
      FailAt(PathError(r->path, err));
      return refuse(1);
    }
  }

  cli::ChangedLines changed;
  if (!options.changed_since.empty()) {
    if (std::string e = changed.Load(options.changed_since); !e.empty()) {
      Fail(e);
      return refuse(2);
    }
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
      return refuse(2);
    }
    sarif = std::make_unique<SarifLog>(real, cwd, kVersion, SarifRules());
    free(real);
    free(cwd);
    if (options.sarif == "-") {
      sarif_fd = STDOUT_FILENO;
    } else {
      struct stat st;
      const bool existed = stat(options.sarif.c_str(), &st) == 0;
      sarif_fd = open(options.sarif.c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
      if (sarif_fd < 0) {
        FailAt(PathError(options.sarif, errno));
        return refuse(1);
      }
      if (!existed) made.push_back(options.sarif);
    }
  }

  Context ctx(options.process);
  const bool watch = options.warnings != cli::Options::Warnings::kOff ||
                     options.check || !options.sarif.empty();
  cli::ReportStyle style;
  style.caret = options.caret && !options.plain;
  style.color = messages.color() && !options.plain;
  // What could not be read is left out; the sources are listed all the same.
  for (const std::string& e : options.configuration_errors) FailAt(e);
  const Configuration* known =
      options.configuration.sources().empty() ? nullptr : &options.configuration;
  const CompileCommands* commands =
      options.compile_commands ? &*options.compile_commands : nullptr;
  std::set<std::string> told_configuration;  // each said once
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
    for (const std::string& e : outcome.configuration_errors)
      if (told_configuration.insert(e).second) FailAt(e);
    if (!outcome.source_error.empty())
      FailAt(outcome.source_error);
    report_result_error(outcome.result_error);
    failed |= !outcome.ok();
    if (outcome.listing_stopped) {
      messages.Error(cli::QuoteName(outcome.source),
                     "listing stopped past " +
                         std::to_string(options.listing_limit) +
                         " MiB of markers, over " +
                         std::to_string(ListingSink::kStopRatio) +
                         " times its source (--listing-limit=MIB raises it)");
      failed = true;
    }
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
    for (const Finding& f : outcome.notices)
      messages.Warning(cli::QuoteName(outcome.source), f.line, f.text, f.column,
                       Id(f.kind));
    // Markers repeat for every piece of a line deep in blocks, so that one
    // long line can make gigabytes: say so, once a file.
    if (!outcome.listing_stopped &&
        outcome.marker_bytes > kMarkersPast * outcome.bytes + (1u << 20))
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
  // What is typed at a terminal read as a source or a list would be drawn
  // over by the line, as a listing on the screen would be.
  bool reads_terminal = false;
  if (isatty(STDIN_FILENO)) {
    for (const std::string& s : options.sources) reads_terminal |= s == "-";
    for (const cli::Options::FileList& l : options.lists)
      reads_terminal |= l.path == "-";
  }
  if (cli::ShowProgress(options.progress, isatty(STDERR_FILENO),
                        (to_stdout && isatty(STDOUT_FILENO)) ||
                            reads_terminal)) {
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
  const uint64_t stop_past =
      options.listing_limit == 0 ? UINT64_MAX : options.listing_limit << 20;
  if (views) {
    // The views; the listing too, from the same pass, when -o names a file.
    cli::ViewRun run{options.html, json,           result,   jobs,
                     watch,        progress.get(), stop_past};
    run.html_standalone = options.html_standalone;
    run.known = known;
    run.commands = commands;
    cli::RunViews(ctx, entries, run, print_outcome);
  } else {
    ListInParallel(
        ctx, entries, result, jobs,
        [watch, stop_past, known, commands] {
          return std::make_unique<ListingOnly>(watch, stop_past, known,
                                               commands);
        },
        print_outcome);
  }
  progress_runner.reset();  // clears the line
  messages.set_progress(nullptr);
  if (result.fd >= 0)
    TakeBackLineStart(result.fd, result_before, result_added);
  if (json.fd >= 0) TakeBackLineStart(json.fd, json_before, json_added);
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

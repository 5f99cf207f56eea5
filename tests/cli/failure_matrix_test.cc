// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli when a source or the result fails: each case exits 1, names
// the file and the reason once, keeps the result's earlier content byte for
// byte, and still lists the sources after the failing one. (Missing sources,
// a result that is a directory, in a missing folder or /dev/full, and the
// result as source through a symbolic link or standard output are in
// cli_test.cc.) Then nestmark-cli under hostile conditions: odd source and
// result types, closed descriptors, low limits, signals, files changed
// mid-run; each gives the same result bytes, messages and exit status at
// -j 1 and -j 8.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "run/file_processor.h"
#include "support/deep_folders.h"
#include "support/failure_fixture.h"
#include "support/spawn.h"

namespace nestmark {
namespace {

// A stack limit no thread's stack can be given: a terabyte where rlim_t
// holds one, else 3 GB (the C library's sums overflow nearer to 4 GB, and
// a 32-bit address space rarely has room for 3).
constexpr rlim_t kHugeStack =
    sizeof(rlim_t) >= 8 ? (rlim_t{1} << 20) << 20
                        : std::numeric_limits<rlim_t>::max() / 4 * 3;


namespace fs = std::filesystem;
using testing::ChildSetup;
using testing::kAsIs;
using testing::ReadFile;
using testing::RunResult;
using testing::TempDir;
using testing::TooDeep;
using testing::WaitUntil;
using testing::WriteFile;

class CliFailureMatrix : public testing::FailureFixture {
 protected:
  // Whether the program can run as the unprivileged user (it cannot when
  // it lies in a folder closed to others, such as root's home).
  static bool RunsUnprivileged() {
    return testing::CanRunUnprivileged() &&
           testing::RunWith(testing::Unprivileged, NESTMARK_CLI, {"--version"})
                   .status == 0;
  }

  RunResult Cli(const ChildSetup& setup, const std::vector<std::string>& args,
                int stdout_fd = -1) {
    return testing::RunWith(setup, NESTMARK_CLI, args, stdout_fd);
  }
};

TEST_F(CliFailureMatrix, SourcesThatCannotBeListed) {
  struct Case {
    std::string source;
    std::string reason;
    ChildSetup setup = kAsIs;
  };
  fs::create_hard_link(res, dir.Path("hard.c"));
  WriteFile(dir.Path("secret.c"), "{");
  chmod(dir.Path("secret.c").c_str(), 0);
  WriteFile(dir.Path("closed/x.c"), "{");
  chmod(dir.Path("closed").c_str(), 0);
  std::vector<Case> cases = {
      {res, "input file is the result file"},
      {dir.Path("hard.c"), "input file is the result file"},
  };
  if (RunsUnprivileged()) {
    cases.push_back(
        {dir.Path("secret.c"), "Permission denied", testing::Unprivileged});
    // A folder to walk that cannot be read.
    cases.push_back(
        {dir.Path("closed"), "Permission denied", testing::Unprivileged});
  }
  const std::string good = Listing(a) + Listing(b);
  for (const Case& c : cases) {
    // Also with files listed ahead on worker threads.
    for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
      SCOPED_TRACE(c.source + " " + jobs);
      WriteFile(res, earlier);
      RunResult r = Cli(c.setup, {jobs, "-o", res, a, c.source, b});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "nestmark-cli: " + c.source + ": " + c.reason + "\n");
      EXPECT_EQ(ReadFile(res), earlier + good);
    }
  }
}

// The view folder is checked before anything is listed: a result inside it
// would be replaced by a page or the index, and a folder that cannot take
// pages is told once, not once a source.
TEST_F(CliFailureMatrix, AViewFolderThatCannotBeUsedIsRefusedUpFront) {
  const std::string view = dir.Path("view");
  WriteFile(view + "/index.html", "PRECIOUS\r\n");
  fs::create_symlink(dir.Path("nowhere"), dir.Path("dangling"));
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string err;
    ChildSetup setup = kAsIs;
  };
  const std::string in_view = ": lies in the view folder " + view +
                              ", whose files the view replaces\n";
  std::vector<Case> cases = {
      {{"--html=" + view, "-o", view + "/index.html"},
       2,
       view + "/index.html" + in_view},
      {{"--html=" + view, "--json=" + view + "/../view/v.jsonl"},
       2,
       view + "/../view/v.jsonl" + in_view},
      {{"--html=" + dir.Path("dangling"), "-o", res},
       1,
       dir.Path("dangling") +
           ": a symbolic link to a folder that does not exist\n"},
  };
  if (RunsUnprivileged()) {
    chmod(view.c_str(), 0555);
    cases.push_back({{"--html=" + view, "-o", res},
                     1,
                     view + ": Permission denied\n",
                     testing::Unprivileged});
  }
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
      SCOPED_TRACE(c.args[0] + " " + c.args.back() + " " + jobs);
      WriteFile(res, earlier);
      std::vector<std::string> all = {jobs};
      all.insert(all.end(), c.args.begin(), c.args.end());
      all.insert(all.end(), {a, b});
      RunResult r = Cli(c.setup, all);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.err, "nestmark-cli: " + c.err);
      EXPECT_EQ(ReadFile(view + "/index.html"), "PRECIOUS\r\n");
      EXPECT_EQ(ReadFile(res), earlier);
      EXPECT_EQ(fs::exists(dir.Path("nowhere")), false);
    }
  }
  chmod(view.c_str(), 0755);
}

// A view that ends part-way (here waiting for a FIFO that no one feeds)
// leaves no hidden file of a page, and an index that says the run did not
// end instead of one that shows an earlier run's pages; also in a folder
// whose path is about as long as a path may be.
TEST_F(CliFailureMatrix, AnInterruptedViewLeavesNoLitterAndNoStaleIndex) {
  const std::string fifo = dir.Path("never.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  std::string deep = dir.Path("");
  while (deep.size() < 1000) deep += std::string(200, 'd') + "/";
  for (const std::string& view : {dir.Path("view"), deep + "view"})
  for (int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(std::to_string(view.size()) + " " + std::to_string(sig) +
                   " " + jobs);
      fs::remove_all(view);
      RunResult old = Cli(kAsIs, {"--html=" + view, a, b});
      ASSERT_EQ(old.status, 0);
      int devnull = open("/dev/null", O_WRONLY);
      // As a shell starts it: SIGPIPE not ignored.
      testing::Started s = testing::Start(
          NESTMARK_CLI, {jobs, "--html=" + view, "-o", res, a, b, fifo, a},
          devnull, [] { return signal(SIGPIPE, SIG_DFL) != SIG_ERR; });
      close(devnull);
      // Both pages before the FIFO are in place once the index is renewed.
      EXPECT_TRUE(WaitUntil([&] {
        return ReadFile(view + "/index.html").find("the run ended") !=
                   std::string::npos &&
               std::distance(fs::directory_iterator(view),
                             fs::directory_iterator()) >= 3;
      }));
      // With workers, the last source's page is made ahead and waits,
      // hidden, for its turn.
      if (std::string(jobs) != "--jobs=1") {
        EXPECT_TRUE(WaitUntil([&] {
          for (const fs::directory_entry& e : fs::directory_iterator(view))
            if (e.path().filename().string()[0] == '.') return true;
          return false;
        }));
      }
      kill(s.pid, sig);
      // SIGTERM and its like end with a message and a status; SIGPIPE as
      // it always does.
      EXPECT_EQ(testing::Finish(s).status, sig == SIGPIPE ? -1 : 128 + sig);
      for (const fs::directory_entry& e : fs::directory_iterator(view))
        EXPECT_NE(e.path().filename().string()[0], '.');
      const std::string index = ReadFile(view + "/index.html");
      EXPECT_NE(index.find("not listed: the run ended before it"),
                std::string::npos);
      EXPECT_EQ(index.find(".html\""), std::string::npos) << "links a page";
    }
  }
}

// When the listing, the pages and the index all fail, each is named once,
// the same at every job count.
TEST_F(CliFailureMatrix, EveryFailingOutputIsNamedOnce) {
  const std::string view = dir.Path("view");
  std::string first;
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(view);
    WriteFile(res, earlier);
    RunResult r = Cli(testing::FileSizeLimit(earlier.size() + 100),
                      {jobs, "--html=" + view, "-o", res, a, b, a});
    EXPECT_EQ(r.status, 1);
    for (const std::string& file : {res, view + "/index.html"}) {
      const std::string told = "nestmark-cli: " + file + ": File too large\n";
      EXPECT_NE(r.err.find(told), std::string::npos) << r.err;
      EXPECT_EQ(r.err.find(told), r.err.rfind(told)) << r.err;
    }
    // One page named: the others fail for the same reason.
    size_t pages = 0;
    for (size_t at = 0; (at = r.err.find(".html: File too large", at)) !=
                        std::string::npos;
         ++at)
      ++pages;
    EXPECT_EQ(pages, 2u) << r.err;  // the index and one page
    if (first.empty()) first = r.err;
    EXPECT_EQ(r.err, first);
  }
}

TEST_F(CliFailureMatrix, SourceWhoseReadFails) {
  const std::string mem = "/proc/self/mem";
  WriteFile(dir.Path("empty.c"), "");
  for (const char* jobs : {"--jobs=1", "--jobs=3"}) {
    SCOPED_TRACE(jobs);
    WriteFile(res, earlier);
    RunResult r = Cli(kAsIs, {jobs, "-o", res, a, mem, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nestmark-cli: " + mem + ": Input/output error\n");
    EXPECT_EQ(
        ReadFile(res),
        earlier + Listing(a) + Listing(dir.Path("empty.c"), mem) + Listing(b));
  }
}

TEST_F(CliFailureMatrix, ResultThatCannotBeWritten) {
  if (!RunsUnprivileged()) GTEST_SKIP() << "cannot run without root's rights";
  chmod(res.c_str(), 0444);
  RunResult r = Cli(testing::Unprivileged, {"-o", res, a, b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: " + res + ": Permission denied\n");
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(ReadFile(res), earlier);
}

// The result has room for a's listing and b's alone: the second listing of
// a, cut, is taken back so that the result holds whole listings, and b's
// still lands after the first; the failure is named once, with -o and on
// standard output, written line by line or in blocks.
TEST_F(CliFailureMatrix, WriteFailsPartWay) {
  ASSERT_GT(Listing(a).size(), Listing(b).size() + 1);
  const size_t limit =
      earlier.size() + Listing(a).size() + Listing(b).size() + 1;
  for (bool to_stdout : {false, true}) {
    for (bool line_buffered : {false, true}) {
     for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      WriteFile(res, earlier);
      std::vector<std::string> args = {jobs, a, a, b};
      if (line_buffered) args.insert(args.begin(), "--line-buffered");
      int fd = -1;
      if (to_stdout)
        fd = open(res.c_str(), O_WRONLY | O_APPEND);
      else
        args.insert(args.begin(), {"-o", res});
      RunResult r = Cli(testing::FileSizeLimit(limit), args, fd);
      if (fd >= 0) close(fd);
      std::string name = to_stdout ? "standard output" : res;
      SCOPED_TRACE(name + (line_buffered ? " line by line " : " in blocks ") +
                   jobs);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "nestmark-cli: " + name + ": File too large\n");
      EXPECT_EQ(ReadFile(res), earlier + Listing(a) + Listing(b));
     }
    }
  }
  // Beside the views, whose own files fail as they may.
  for (const std::string& view :
       {"--html=" + dir.Path("view"), std::string("--json=/dev/null")}) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(view + " " + jobs);
      WriteFile(res, earlier);
      RunResult r = Cli(testing::FileSizeLimit(limit),
                        {jobs, view, "-o", res, a, a, b});
      EXPECT_EQ(r.status, 1);
      EXPECT_NE(r.err.find("nestmark-cli: " + res + ": File too large\n"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(ReadFile(res), earlier + Listing(a) + Listing(b));
    }
  }
}

// A child setup that closes descriptor `fd` before the program starts.
ChildSetup Closed(int fd) {
  return [fd] { return close(fd) == 0; };
}

ChildSetup Limit(int resource, rlim_t value) {
  return [resource, value] {
    rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
  };
}

// A folder tree whose deepest paths are longer than any path may be, which
// no one, root included, can walk to the end. std::filesystem cannot remove
// it, so it removes itself.
// Whether `sig` still waits to be taken by `pid`.
bool Pending(pid_t pid, int sig) {
  std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
  size_t at = status.find("ShdPnd:");
  if (at == std::string::npos) return false;
  unsigned long long mask = std::stoull(status.substr(at + 7), nullptr, 16);
  return (mask >> (sig - 1)) & 1;
}

// A write that never completes (nobody reads the pipe) holds the end back;
// a second signal ends the program all the same.
TEST_F(CliFailureMatrix, ASecondSignalEndsAWriteThatNeverCompletes) {
  const std::string big = dir.Path("big.c");
  std::string text;
  while (text.size() < 400000) text += "int f() { return 0; }\n";
  WriteFile(big, text);
  for (const char* jobs : {"--jobs=1", "--jobs=4"}) {
    SCOPED_TRACE(jobs);
    int p[2];
    ASSERT_EQ(pipe(p), 0);
    testing::Started s = testing::Start(NESTMARK_CLI, {jobs, big, big}, p[1]);
    close(p[1]);
    EXPECT_TRUE(WaitUntil([&] {
      int n = 0;
      return ioctl(p[0], FIONREAD, &n) == 0 && n >= 65536;
    }));
    kill(s.pid, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return !Pending(s.pid, SIGTERM); }));
    kill(s.pid, SIGTERM);
    RunResult r = testing::Finish(s);
    close(p[0]);
    EXPECT_EQ(r.status, 143);
    EXPECT_EQ(r.err, "nestmark-cli: terminated (SIGTERM)\n");
  }
}

// What one run left: its exit status, its messages, the result's bytes, and
// what ended up at a place where nothing belongs.
struct Observed {
  Observed(int s = -1, std::string e = {}, std::string r = {},
           std::string x = {})
      : status(s),
        err(std::move(e)),
        result(std::move(r)),
        elsewhere(std::move(x)) {}
  int status;
  std::string err;
  std::string result;
  std::string elsewhere;
};

struct FaultCase {
  std::string name;
  // Runs the case with the given leading options (--jobs, a view).
  std::function<Observed(const std::vector<std::string>& lead)> run;
  Observed expected;
  // The result need only be whole lines of the expected bytes, from the
  // start, and more than a pipe holds (a signal ends the run part-way).
  bool whole_lines_only = false;
  // Runs with --html and --json too: the listing goes to -o alone.
  bool with_views = true;
};

// A view folder after a run: no hidden file of a page left behind, and the
// index links every page there is and no other (the shared script and style
// are no pages).
void ExpectAWholeView(const std::string& folder) {
  if (!fs::exists(folder)) return;  // the run ended before the view began
  std::set<std::string> pages, linked;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    EXPECT_NE(name[0], '.') << name << " left in the view folder";
    if (name != "index.html" && name.ends_with(".html")) pages.insert(name);
  }
  const std::string index = ReadFile(folder + "/index.html");
  for (size_t at = 0; (at = index.find("href=\"", at)) != std::string::npos;) {
    at += 6;
    const std::string target = index.substr(at, index.find('"', at) - at);
    if (target.size() > 5 && target.compare(target.size() - 5, 5, ".html") == 0)
      linked.insert(target);
  }
  EXPECT_EQ(linked, pages);
}

TEST_F(CliFailureMatrix, UnderFaultsEveryJobCountGivesTheSameResult) {
  const std::string cli = NESTMARK_CLI;
  const std::string fifo = dir.Path("fifo.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const std::string fed = "int fed() {\n  return 2;\n}\n";
  WriteFile(dir.Path("fed.c"), fed);
  const std::string fed_listing = Listing(dir.Path("fed.c"), fifo);
  const std::string missing = dir.Path("missing.c");
  const std::string no_such = ": No such file or directory\n";
  const std::string warn = dir.Path("warn.c");
  WriteFile(warn, "}\n");
  WriteFile(dir.Path("empty.c"), "");
  const std::string ab = Listing(a) + Listing(b);
  // Runs the program to its end with `setup`, the result being res.
  auto to_res = [&](const ChildSetup& setup, std::vector<std::string> args) {
    return [this, setup, args](const std::vector<std::string>& lead) {
      std::vector<std::string> all = lead;
      all.insert(all.end(), args.begin(), args.end());
      std::filesystem::remove(res);
      WriteFile(res, earlier);
      RunResult r = Cli(setup, all);
      return Observed{r.status, r.err, ReadFile(res), r.out};
    };
  };
  // Starts the program on res with `fifo` among its sources, and once it
  // has opened the FIFO does `meanwhile` before feeding it. The result is
  // read through a descriptor opened before, wherever it went.
  auto mid_run = [&](const ChildSetup& setup, std::vector<std::string> args,
                     std::function<void()> meanwhile, bool moves) {
    return [=, this](const std::vector<std::string>& lead) {
      std::filesystem::remove(res);
      WriteFile(res, earlier);
      std::filesystem::remove(dir.Path("elsewhere.txt"));
      int keep = open(res.c_str(), O_RDONLY);
      int devnull = open("/dev/null", O_WRONLY);
      std::vector<std::string> all = lead;
      all.insert(all.end(), args.begin(), args.end());
      testing::Started s = testing::Start(cli, all, devnull, setup);
      close(devnull);
      int w = -1;
      WaitUntil([&] {
        w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return w >= 0 || errno != ENXIO;
      });
      meanwhile();
      if (w >= 0) {
        fcntl(w, F_SETFL, 0);
        EXPECT_EQ(write(w, fed.data(), fed.size()),
                  static_cast<ssize_t>(fed.size()));
        close(w);
      }
      RunResult r = testing::Finish(s);
      // Nothing may reach a file at the old name, or the link's target.
      Observed o{r.status, r.err, {}, ReadFile(dir.Path("elsewhere.txt"))};
      if (moves && std::filesystem::exists(res)) o.elsewhere += ReadFile(res);
      testing::ReadAll(keep, o.result);
      close(keep);
      return o;
    };
  };

  // A line of 2000 braces: 2 KB of source, a 10 MB listing.
  const std::string wide = dir.Path("wide.c");
  WriteFile(wide, std::string(2000, '{'));
  // Forty files for a low descriptor limit.
  std::string forty_listing;
  for (int i = 0; i < 40; ++i) {
    std::string path = dir.Path("forty/f" + std::to_string(10 + i) + ".c");
    WriteFile(path, "int f() {\n  return " + std::to_string(i) + ";\n}\n");
    forty_listing += Listing(path);
  }
  // A source whose listing fills a pipe several times over.
  const std::string big = dir.Path("big.c");
  std::string text;
  while (text.size() < 400000) text += "int f() { return 0; }\n";
  WriteFile(big, text);
  const std::string big_listing = Listing(big);
  TooDeep deep(dir.Path("deep"));
  const std::string newline = dir.Path("new\nline.c");
  WriteFile(newline, "}\n");
  // Quoted for the shell in messages, as they are in the listing.
  const std::string quoted = "'" + dir.Path("new") + "'$'\\n''line.c'";
  const std::string nl_missing = dir.Path("gone\n.c");
  const std::string nl_missing_quoted = "'" + dir.Path("gone") + "'$'\\n''.c'";

  const size_t space_limit = earlier.size() + Listing(a).size() +
                             fed_listing.size() + Listing(b).size() + 100;
  // Interrupts a run whose result is a pipe it has filled, then drains it.
  auto interrupted = [&](int sig) {
    return [=](const std::vector<std::string>& lead) {
      int p[2];
      EXPECT_EQ(pipe(p), 0);
      std::vector<std::string> all = lead;
      all.insert(all.end(), {big, big});
      testing::Started s = testing::Start(cli, all, p[1]);
      close(p[1]);
      EXPECT_TRUE(WaitUntil([&] {
        int n = 0;
        return ioctl(p[0], FIONREAD, &n) == 0 && n >= 65536;
      }));
      kill(s.pid, sig);
      Observed o;
      testing::ReadAll(p[0], o.result);
      close(p[0]);
      RunResult r = testing::Finish(s);
      o.status = r.status;
      o.err = r.err;
      return o;
    };
  };

  std::string keep_indent;
  {
    ProcessOptions kept;
    kept.KeepIndent = true;
    Context ctx(kept);
    std::string scratch = dir.Path("kept.txt");
    for (const std::string& f : {a, b, a}) ProcessFile(ctx, {f}, {scratch});
    keep_indent = ReadFile(scratch);
  }

  std::vector<FaultCase> cases = {
      {"a FIFO among the sources",
       [&](const std::vector<std::string>& lead) {
         testing::FifoFeeder feed(fifo, fed);
         return to_res(kAsIs, {"-o", res, a, fifo, b})(lead);
       },
       {0, "", earlier + Listing(a) + fed_listing + Listing(b)}},
      {"standard error closed",
       to_res(Closed(2), {"-W", "-o", res, missing, a, warn}),
       {1, "", earlier + Listing(a) + Listing(warn)}},
      {"standard input closed, - among the sources",
       to_res(Closed(0), {"-o", res, a, "-", b, a}),
       {0, "",
        earlier + Listing(a) + Listing(dir.Path("empty.c"), "-") + Listing(b) +
            Listing(a)}},
      {"standard output closed, with -o",
       to_res(Closed(1), {"-o", res, a, b}),
       {0, "", earlier + ab}},
      {"standard output closed, no -o",
       to_res(Closed(1), {a, b}),
       {1, "nestmark-cli: standard output: Bad file descriptor\n", earlier},
       false,
       false},
      {"--help with standard output closed",
       to_res(Closed(1), {"--help"}),
       {1, "nestmark-cli: standard output: Bad file descriptor\n", earlier}},
      {"--version with standard output closed",
       to_res(Closed(1), {"--version"}),
       {1, "nestmark-cli: standard output: Bad file descriptor\n", earlier}},
      {"a FIFO as the result, in blocks and line by line",
       [&](const std::vector<std::string>& lead) {
         const std::string out = dir.Path("out.fifo");
         std::filesystem::remove(out);
         mkfifo(out.c_str(), 0666);
         Observed o{0, "", {}};
         for (const char* mode : {"--keep-indent", "--line-buffered"}) {
           // A reader that stops at the first end of file, as cat does.
           int reader = open(out.c_str(), O_RDONLY | O_NONBLOCK);
           std::string got;
           std::thread read([&] { testing::ReadAll(reader, got); });
           int devnull = open("/dev/null", O_WRONLY);
           std::vector<std::string> all = lead;
           all.insert(all.end(), {mode, "-o", out, a, b, a});
           testing::Started s = testing::Start(cli, all, devnull);
           close(devnull);
           RunResult r = testing::Finish(s);
           read.join();
           close(reader);
           o.status |= r.status;
           o.err += r.err;
           o.result += got;
         }
         return o;
       },
       {0, "", keep_indent + ab + Listing(a)}},
      {"the result renamed and a link put in its place mid-run",
       mid_run(
           kAsIs, {"-o", res, a, fifo, b},
           [&] {
             std::filesystem::rename(res, dir.Path("moved.txt"));
             std::filesystem::create_symlink(dir.Path("elsewhere.txt"), res);
           },
           true),
       {0, "", earlier + Listing(a) + fed_listing + Listing(b)}},
      {"the result deleted mid-run",
       mid_run(
           kAsIs, {"-o", res, a, fifo, b},
           [&] { std::filesystem::remove(res); }, true),
       {0, "", earlier + Listing(a) + fed_listing + Listing(b)}},
      // Listed whole, and told once.
      {"a listing far larger than its source",
       to_res(kAsIs, {"-o", res, a, wide, b}),
       {0,
        wide + ":1: warning: the listing is over 64 times the size of its "
               "source [listing-size]\n",
        earlier + Listing(a) + Listing(wide) + Listing(b)}},
      // Stopped before it fills the disk, and taken back.
      {"a listing past the limit",
       to_res(kAsIs, {"--listing-limit=1", "-o", res, a, wide, b}),
       {1,
        "nestmark-cli: " + wide +
            ": listing stopped past 1 MiB of markers, over 1024 times its "
            "source (--listing-limit=MIB raises it)\n",
        earlier + Listing(a) + Listing(b)}},
      {"no thread can be made",
       to_res(Limit(RLIMIT_STACK, kHugeStack),
              {"-o", res, a, b, dir.Path("forty")}),
       {0, "", earlier + ab + forty_listing}},
      // Memory that runs short means fewer workers, then one thread.
      {"little address space, and many workers",
       to_res(Limit(RLIMIT_AS, testing::kLittleAddressSpace),
              {"--jobs=64", "-o", res, a, b, dir.Path("forty")}),
       {0, "", earlier + ab + forty_listing}},
      {"few descriptors",
       to_res(testing::DescriptorLimit(testing::kFewDescriptors),
              {"-o", res, dir.Path("forty")}),
       {0, "", earlier + forty_listing},
       false,
       false},
      // The views hold descriptors of their own: the JSON output one for the
      // run, the HTML view one for the page being written.
      {"few descriptors, and the JSON output",
       to_res(testing::DescriptorLimit(testing::kFewDescriptors + 1),
              {"--json=" + dir.Path("few.jsonl"), "-o", res,
               dir.Path("forty")}),
       {0, "", earlier + forty_listing},
       false,
       false},
      // With none to spare for a page, it waits in memory for the source
      // to be closed.
      {"few descriptors, and the HTML view",
       to_res(testing::DescriptorLimit(testing::kFewDescriptors),
              {"--html=" + dir.Path("few"), "-o", res, dir.Path("forty")}),
       {0, "", earlier + forty_listing},
       false,
       false},
      {"a file size limit, its signal not ignored",
       to_res(
           [&] {
             return signal(SIGXFSZ, SIG_DFL) != SIG_ERR &&
                    Limit(RLIMIT_FSIZE, earlier.size() + 100)();
           },
           {"-o", res, a, b, missing}),
       {1,
        "nestmark-cli: " + res + ": File too large\nnestmark-cli: " + missing +
            no_such,
        earlier},
       false,
       false},  // the limit holds for the views' files too
      {"a write that fails, then space is back",
       mid_run(
           testing::FileSizeLimit(space_limit), {"-o", res, a, big, fifo, b},
           [&] {
             EXPECT_EQ(truncate(res.c_str(), static_cast<off_t>(
                                                 earlier.size() +
                                                 Listing(a).size())),
                       0);
           },
           false),
       {1, "nestmark-cli: " + res + ": File too large\n",
        earlier + Listing(a) + fed_listing + Listing(b)},
       false,
       false},
      {"a folder that cannot be walked after a missing source",
       to_res(kAsIs, {"-o", res, missing, dir.Path("deep"), a}),
       {1,
        "nestmark-cli: " + missing + no_such + "nestmark-cli: " +
            deep.first_too_long() + ": File name too long\n" +
            "nestmark-cli: " + dir.Path("deep") + ": no source file found\n",
        earlier + Listing(a)}},
      {"an ambiguous option",
       to_res(kAsIs, {"--mark=x", a}),
       {2,
        "nestmark-cli: option '--mark' is ambiguous; possibilities: "
        "'--marker' '--marker-code'\n"
        "Try 'nestmark-cli --help' for more information.\n",
        earlier}},
      {"paths with a newline",
       to_res(kAsIs, {"-W", "--no-diagnostics-show-caret", "-o", res, newline,
                      nl_missing}),
       {1,
        quoted + ":1:1: warning: '}' closes no open block [stray-close]\n" +
            "nestmark-cli: " + nl_missing_quoted + no_such,
        earlier + Listing(newline)}},
      {"SIGINT while a write waits for a pipe",
       interrupted(SIGINT),
       {130, "nestmark-cli: interrupted (SIGINT)\n", big_listing + big_listing},
       true,
       false},
      {"SIGTERM while a write waits for a pipe",
       interrupted(SIGTERM),
       {143, "nestmark-cli: terminated (SIGTERM)\n", big_listing + big_listing},
       true,
       false},
      // A closed terminal and the quit key end the run as SIGTERM does.
      {"SIGHUP while a write waits for a pipe",
       interrupted(SIGHUP),
       {129, "nestmark-cli: hung up (SIGHUP)\n", big_listing + big_listing},
       true,
       false},
      {"SIGQUIT while a write waits for a pipe",
       interrupted(SIGQUIT),
       {131, "nestmark-cli: quit (SIGQUIT)\n", big_listing + big_listing},
       true,
       false},
  };
  // The views are written from the same run: the listing and the messages
  // must not change.
  const std::vector<std::vector<std::string>> views = {
      {}, {"--html=" + dir.Path("view")}, {"--json=" + dir.Path("v.jsonl")}};
  for (const FaultCase& c : cases) {
    for (const std::vector<std::string>& view : views) {
     if (!view.empty() && !c.with_views) continue;
     for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      std::vector<std::string> lead = {jobs};
      lead.insert(lead.end(), view.begin(), view.end());
      SCOPED_TRACE(c.name + " " + jobs + (view.empty() ? "" : " " + view[0]));
      fs::remove_all(dir.Path("view"));
      Observed o = c.run(lead);
      if (!view.empty() && view[0].rfind("--html", 0) == 0)
        ExpectAWholeView(dir.Path("view"));
      EXPECT_EQ(o.status, c.expected.status);
      EXPECT_EQ(o.err, c.expected.err);
      EXPECT_EQ(o.elsewhere, c.expected.elsewhere);
      if (!c.whole_lines_only) {
        EXPECT_TRUE(o.result == c.expected.result)
            << o.result.size() << " bytes, not " << c.expected.result.size();
      } else {
        EXPECT_GT(o.result.size(), 65536u);
        EXPECT_EQ(c.expected.result.compare(0, o.result.size(), o.result), 0);
        EXPECT_EQ(o.result.substr(o.result.size() - 2), "\r\n");
      }
     }
    }
  }
}


// Whether the files at `x` and `y` hold the same bytes, read a block at a
// time: the results here are too large to hold twice.
bool SameBytes(const std::string& x, const std::string& y) {
  std::ifstream p(x, std::ios::binary), q(y, std::ios::binary);
  std::string bp(1 << 16, '\0'), bq(1 << 16, '\0');
  for (;;) {
    p.read(bp.data(), static_cast<std::streamsize>(bp.size()));
    q.read(bq.data(), static_cast<std::streamsize>(bq.size()));
    if (p.gcount() != q.gcount()) return false;
    if (bp.compare(0, static_cast<size_t>(p.gcount()), bq, 0,
                   static_cast<size_t>(q.gcount())) != 0)
      return false;
    if (p.gcount() == 0) return p.eof() && q.eof();
  }
}

// Short of memory or of descriptors, more threads give what one gives:
// every run at -j 8 has the result, messages and exit status of -j 1, which
// lists every file. Runs that depend on timing are made several times.
TEST_F(CliFailureMatrix, ShortOfMemoryOrDescriptorsManyThreadsListAsOne) {
  // Thirty files whose listings are 5.7 MB each: workers run out of
  // address space part-way through theirs.
  std::vector<std::string> wide;
  for (int i = 0; i < 30; ++i) {
    wide.push_back(dir.Path("wide/w" + std::to_string(10 + i) + ".c"));
    WriteFile(wide.back(), [] {
      std::string text;
      for (int k = 0; k < 800; ++k) text += "{\n";
      for (int k = 0; k < 300; ++k) text += "x;\n";
      for (int k = 0; k < 800; ++k) text += "}\n";
      return text;
    }());
  }
  // Folders four deep under thirty, enough rows for the index to wait in
  // a file of its own.
  const std::string tree = dir.Path("tree");
  std::string tree_listing;
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 4; ++j)
      for (int k = 0; k < 9; ++k) {
        const std::string path = tree + "/d" + std::to_string(10 + i) + "/e" +
                                 std::to_string(j) + "/f/x" +
                                 std::to_string(k) + ".c";
        WriteFile(path, "int f() { return " + std::to_string(k) + "; }\n");
        tree_listing += Listing(path);
      }
  const std::string view = dir.Path("view");
  struct Case {
    std::string name;
    ChildSetup setup;
    std::vector<std::string> sources;
    std::string view;  // "--html" or "--json" too
    int runs = 1;
  };
  const std::vector<Case> cases = {
      {"little address space, and wide listings",
       Limit(RLIMIT_AS, testing::kLittleAddressSpace), wide, "", 6},
      {"little address space, wide listings and the JSON output",
       Limit(RLIMIT_AS, testing::kLittleAddressSpace), wide, "--json", 3},
      {"little address space, wide listings and the HTML view",
       Limit(RLIMIT_AS, testing::kLittleAddressSpace), wide, "--html", 3},
      {"few descriptors, and a walk of many folders",
       testing::DescriptorLimit(testing::kFewDescriptors + 1), {tree}, ""},
      {"few descriptors, and an index of many pages",
       testing::DescriptorLimit(testing::kFewDescriptors), {tree}, "--html"},
  };
  const std::string one = dir.Path("one.txt");
  for (const Case& c : cases) {
    auto run = [&](const char* jobs, const std::string& into) {
      fs::remove_all(view);
      fs::remove(into);
      WriteFile(into, earlier);
      fs::remove(into + ".jsonl");
      std::vector<std::string> args = {jobs, "-o", into};
      if (c.view == "--html") args.push_back("--html=" + view);
      if (c.view == "--json") args.push_back("--json=" + into + ".jsonl");
      args.insert(args.end(), c.sources.begin(), c.sources.end());
      RunResult r = Cli(c.setup, args);
      if (c.view == "--html") ExpectAWholeView(view);
      return r;
    };
    SCOPED_TRACE(c.name);
    const RunResult alone = run("--jobs=1", one);
    EXPECT_EQ(alone.status, 0) << alone.err;
    if (c.sources[0] == tree) {
      EXPECT_EQ(ReadFile(one), earlier + tree_listing);
    } else {
      // One thread's listings are the files' own.
      std::ifstream listed(one, std::ios::binary);
      std::string got(earlier.size(), '\0');
      listed.read(got.data(), static_cast<std::streamsize>(got.size()));
      EXPECT_EQ(got, earlier);
      for (const std::string& w : c.sources) {
        const std::string expected = Listing(w);
        got.assign(expected.size(), '\0');
        listed.read(got.data(), static_cast<std::streamsize>(got.size()));
        EXPECT_TRUE(got == expected) << w;
      }
      EXPECT_EQ(listed.peek(), EOF);
    }
    for (int k = 0; k < c.runs; ++k) {
      SCOPED_TRACE("--jobs=8, run " + std::to_string(k + 1));
      const RunResult r = run("--jobs=8", res);
      EXPECT_EQ(r.status, alone.status);
      EXPECT_EQ(r.err, alone.err);
      EXPECT_TRUE(SameBytes(res, one));
      if (c.view == "--json") {
        EXPECT_EQ(ReadFile(res + ".jsonl"), ReadFile(one + ".jsonl"));
      }
      if (r.status != alone.status) break;
    }
  }
}


// Standard input named twice gives what `cat - -` gives, from a file or a
// pipe: the first "-" reads it to its end, though its listing stops at a
// Ctrl-Z, and the second finds it empty, whatever the size of the reads.
TEST_F(CliFailureMatrix, StandardInputTwiceAfterACtrlZ) {
  std::string text = "int a() {\n}\n\x1a";
  while (text.size() < 600000) text += "int b() { return 1; }\n";
  const std::string src = dir.Path("z.c");
  WriteFile(src, text);
  WriteFile(dir.Path("empty.c"), "");
  const std::string expected = earlier + Listing(src, "-") +
                               Listing(dir.Path("empty.c"), "-") + Listing(a);
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    const std::vector<std::string> args = {jobs, "-o", res, "-", "-", a};
    SCOPED_TRACE(jobs);
    WriteFile(res, earlier);
    RunResult piped = testing::Run(NESTMARK_CLI, args, text);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_TRUE(ReadFile(res) == expected) << "from a pipe";
    WriteFile(res, earlier);
    RunResult from_file = Cli(
        [&] {
          int fd = open(src.c_str(), O_RDONLY);
          return fd >= 0 && dup2(fd, 0) == 0;
        },
        args);
    EXPECT_EQ(from_file.status, 0) << from_file.err;
    EXPECT_TRUE(ReadFile(res) == expected) << "from a file";
  }
}


// Lines deep in blocks repeat their markers on every line, so that a page
// grew with the square of the depth (10,000 levels: 2.4 GB). A page shows
// so many of them at most, says from which line on it leaves them out, and
// the run warns of it, at every -j; the listing keeps them all.
TEST_F(CliFailureMatrix, APageDeepInBlocksShowsItsMarkersUpToALimit) {
  std::string text;
  for (int k = 0; k < 2500; ++k) text += "{\n";
  for (int k = 0; k < 2500; ++k) text += "}\n";
  const std::string deep = dir.Path("deep.c");
  WriteFile(deep, text);
  const std::string view = dir.Path("view");
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(view);
    WriteFile(res, earlier);
    RunResult r = Cli(kAsIs, {jobs, "--html=" + view, "-o", res, a, deep});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1),
              deep +
                  ":2012: warning: the page leaves out the markers from here "
                  "on: a page shows 16 MiB of them at most (lines deep in "
                  "blocks repeat their markers on every line) [page-size]\n");
    EXPECT_TRUE(ReadFile(res) == earlier + Listing(a) + Listing(deep));
    ExpectAWholeView(view);
    for (const fs::directory_entry& e : fs::directory_iterator(view)) {
      // Pages only: not the index, nor the shared script and style.
      if (e.path().filename() == "index.html" ||
          e.path().extension() != ".html")
        continue;
      EXPECT_LT(e.file_size(), 64u << 20);
      const std::string page = ReadFile(e.path().string());
      if (page.find("<title>" + a) != std::string::npos) {
        EXPECT_EQ(page.find("markers are left out"), std::string::npos);
        continue;
      }
      const size_t cut = page.find("<p id=2012>");
      EXPECT_LT(page.find("<i>from this line on the page leaves out the "
                          "markers",
                          cut),
                page.find("<p id=2013><u></u>{\n", cut));
      EXPECT_NE(page.find("The markers are left out from <a href=\"#2012\">"
                          "line 2012</a> on"),
                std::string::npos);
    }
  }
}

// Each output is told apart from the others and from the sources by what
// was opened, whatever the name: a file that would take both the listing
// and the JSON Lines is refused before anything is written (and a file the
// run made for it is removed), a source that is the JSON output is refused
// as one that is the result is.
TEST_F(CliFailureMatrix, OutputsThatAreOneFileAreRefused) {
  const std::string json = dir.Path("out.jsonl");
  fs::create_symlink(res, dir.Path("link.txt"));
  fs::create_hard_link(res, dir.Path("hard.txt"));
  const std::string both =
      ": takes the listing too; one file cannot hold both the listing and "
      "the JSON Lines\n";
  const std::string fresh = dir.Path("fresh.txt");
  struct Case {
    std::vector<std::string> args;
    std::string err;
    bool stdout_is_res = false;
  };
  const std::vector<Case> cases = {
      {{"--json=" + res, "-o", res}, res + both},
      {{"--json=" + dir.Path("./result.txt"), "-o", res},
       dir.Path("./result.txt") + both},
      {{"--json=" + dir.Path("link.txt"), "-o", res},
       dir.Path("link.txt") + both},
      {{"--json=" + dir.Path("hard.txt"), "-o", res},
       dir.Path("hard.txt") + both},
      {{"--json=-", "-o", "/dev/stdout"}, "standard output" + both, true},
      // Made, then refused: no file left.
      {{"--json=" + fresh, "-o", fresh}, fresh + both},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(c.args[0] + " " + jobs);
      WriteFile(res, earlier);
      std::vector<std::string> all = {jobs};
      all.insert(all.end(), c.args.begin(), c.args.end());
      all.insert(all.end(), {a, b});
      const int out = c.stdout_is_res ? open(res.c_str(), O_WRONLY | O_APPEND)
                                      : -1;
      RunResult r = Cli(kAsIs, all, out);
      if (out >= 0) close(out);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.err, "nestmark-cli: " + c.err);
      EXPECT_EQ(ReadFile(res), earlier);
      EXPECT_FALSE(fs::exists(fresh));
    }
  }
  // Devices take what they are given, as before.
  RunResult r = Cli(kAsIs, {"--json=/dev/null", "-o", "/dev/null", a});
  EXPECT_EQ(r.status, 0) << r.err;
  // A later output that cannot be opened: the result made for the run goes.
  r = Cli(kAsIs, {"-o", fresh, "--json=" + dir.Path("none/x.jsonl"), a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: " + dir.Path("none/x.jsonl") +
                       ": No such file or directory\n");
  EXPECT_FALSE(fs::exists(fresh));

  // The JSON output among the sources.
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    WriteFile(res, earlier);
    WriteFile(json, "");
    r = Cli(kAsIs, {jobs, "--json=" + json, "-o", res, a, json, b});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "nestmark-cli: " + json + ": input file is the JSON output\n");
    EXPECT_EQ(ReadFile(res), earlier + Listing(a) + Listing(b));
    // Its own refusal is told on standard error alone: no line for it goes
    // into it, and a run that lists nothing else leaves it as it was.
    const std::string lines = ReadFile(json);
    EXPECT_EQ(lines.find("JSON output"), std::string::npos) << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
    WriteFile(json, "int j;");
    for (const bool with_result : {false, true}) {
      std::vector<std::string> args{jobs, "--json=" + json, json};
      if (with_result) args.insert(args.end(), {"-o", res});
      r = Cli(kAsIs, args);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err,
                "nestmark-cli: " + json + ": input file is the JSON output\n");
      EXPECT_EQ(ReadFile(json), "int j;");
    }
  }
  // An empty path is named too, as the shell would write it.
  r = Cli(kAsIs, {"-o", res, ""});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: '': No such file or directory\n");
}

// What a run appends starts a line of its own: a result or a JSON output
// whose last line has no end gets one first (CR LF, or the LF after a
// CR), and none when nothing is written.
TEST_F(CliFailureMatrix, AppendingStartsALineOfItsOwn) {
  const std::string json = dir.Path("out.jsonl");
  struct Case {
    std::string before;
    std::string after;  // what comes before the listing
  };
  const std::vector<Case> cases = {
      {"cut", "cut\r\n"}, {"cut\r", "cut\r\n"}, {"whole\n", "whole\n"}};
  for (const Case& c : cases) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(c.before + " " + jobs);
      WriteFile(res, c.before);
      WriteFile(json, "{\"cut");
      RunResult r = Cli(kAsIs, {jobs, "--json=" + json, "-o", res, a});
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(ReadFile(res), c.after + Listing(a));
      const std::string lines = ReadFile(json);
      EXPECT_EQ(lines.substr(0, 6), "{\"cut\n");
      EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2);
      // Nothing listed: nothing added.
      WriteFile(res, c.before);
      r = Cli(kAsIs, {jobs, "-o", res, dir.Path("missing.c")});
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(ReadFile(res), c.before);
    }
  }
}

// A JSON output that fills up keeps whole lines alone, so that the next run
// appends to valid JSON Lines.
TEST_F(CliFailureMatrix, AFullJsonOutputKeepsWholeLines) {
  const std::string json = dir.Path("out.jsonl");
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    WriteFile(json, "");
    ASSERT_EQ(Cli(kAsIs, {jobs, "--json=" + json, a}).status, 0);
    const std::string one = ReadFile(json);
    WriteFile(json, "");
    RunResult r = Cli(testing::FileSizeLimit(one.size() + one.size() / 2),
                      {jobs, "--json=" + json, a, a, a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nestmark-cli: " + json + ": File too large\n");
    EXPECT_EQ(ReadFile(json), one);
    // A line written in pieces as it is made, cut by the limit.
    std::string blocks;
    for (int i = 0; i < 20000; ++i) blocks += "{}\n";
    WriteFile(dir.Path("blocks.c"), blocks);
    WriteFile(json, "");
    r = Cli(testing::FileSizeLimit(one.size() + (256 << 10)),
            {jobs, "--json=" + json, a, dir.Path("blocks.c"), a});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "nestmark-cli: " + json + ": File too large\n");
    EXPECT_EQ(ReadFile(json), one);
  }
}

// A JSON line written as it is made, which a signal ends part-way, is taken
// back: the output keeps whole lines alone.
TEST_F(CliFailureMatrix, AJsonLineCutByTheEndOfTheRunIsTakenBack) {
  const std::string json = dir.Path("out.jsonl");
  const std::string fifo = dir.Path("fifo.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  // Far more than a line's text handed on at once.
  std::string blocks;
  for (int i = 0; i < 20000; ++i) blocks += "{}\n";
  for (int sig : {SIGTERM, SIGHUP}) {
    for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
      SCOPED_TRACE(std::to_string(sig) + " " + jobs);
      WriteFile(json, "");
      ASSERT_EQ(Cli(kAsIs, {jobs, "--json=" + json, a}).status, 0);
      const std::string one = ReadFile(json);
      int devnull = open("/dev/null", O_WRONLY);
      testing::Started s = testing::Start(
          NESTMARK_CLI, {jobs, "--json=" + json, a, fifo, b}, devnull);
      close(devnull);
      int w = -1;
      ASSERT_TRUE(WaitUntil([&] {
        w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        return w >= 0;
      }));
      fcntl(w, F_SETFL, 0);
      ASSERT_EQ(write(w, blocks.data(), blocks.size()),
                static_cast<ssize_t>(blocks.size()));
      // Part of the FIFO's line is in the file; the FIFO stays open.
      EXPECT_TRUE(WaitUntil(
          [&] { return ReadFile(json).size() > 2 * one.size() + 1000; }));
      kill(s.pid, sig);
      EXPECT_EQ(testing::Finish(s).status, 128 + sig);
      close(w);
      EXPECT_EQ(ReadFile(json), one + one);
    }
  }
}

// Pages the view replaces are never linked by an old index: when even the
// index that says the run is under way cannot be written, the old one goes.
TEST_F(CliFailureMatrix, AnIndexThatCannotBeWrittenLeavesNoOldOne) {
  const std::string view = dir.Path("view");
  // Enough sources that the index is larger than a page.
  std::vector<std::string> many;
  for (int i = 0; i < 150; ++i) {
    many.push_back(dir.Path("many/source-with-a-long-name-" +
                            std::to_string(i) + ".c"));
    WriteFile(many.back(), "{}\n");
  }
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(view);
    ASSERT_EQ(Cli(kAsIs, {"--html=" + view, a}).status, 0);
    std::vector<std::string> args = {jobs, "--html=" + view};
    args.insert(args.end(), many.begin(), many.end());
    RunResult r = Cli(testing::FileSizeLimit(30000), args);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(view + "/index.html: File too large"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(view + "/index.html"));
  }
}

// A run killed with SIGKILL leaves its hidden files; the next run into the
// folder removes them, and leaves those of a run still going.
TEST_F(CliFailureMatrix, TheNextRunRemovesWhatAKilledOneLeft) {
  const std::string view = dir.Path("view");
  const std::string fifo = dir.Path("never.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  auto hidden = [&] {
    size_t n = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(view))
      n += e.path().filename().string()[0] == '.';
    return n;
  };
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(view);
    int devnull = open("/dev/null", O_WRONLY);
    testing::Started s =
        testing::Start(NESTMARK_CLI, {jobs, "--html=" + view, a, fifo}, devnull);
    close(devnull);
    // The FIFO's page is under way once a writer holds it open.
    int w = -1;
    ASSERT_TRUE(WaitUntil([&] {
      w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      return w >= 0;
    }));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(view) && hidden() > 0; }));
    // One of a live process (this one) stays.
    const std::string live =
        view + "/.x.html." + std::to_string(getpid()) + "-0";
    WriteFile(live, "");
    kill(s.pid, SIGKILL);
    testing::Finish(s);
    close(w);
    ASSERT_GE(hidden(), 2u);
    EXPECT_EQ(Cli(kAsIs, {jobs, "--html=" + view, b}).status, 0);
    EXPECT_EQ(hidden(), 1u);
    EXPECT_TRUE(fs::exists(live));
  }
}

// The view folder renamed during a run: pages and index all go to the folder
// opened at the start, as the result goes to the file opened.
TEST_F(CliFailureMatrix, AViewFolderRenamedMidRunGetsTheWholeView) {
  const std::string view = dir.Path("view");
  const std::string moved = dir.Path("moved");
  const std::string fifo = dir.Path("fifo.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  for (const char* jobs : {"--jobs=1", "--jobs=8"}) {
    SCOPED_TRACE(jobs);
    fs::remove_all(view);
    fs::remove_all(moved);
    int devnull = open("/dev/null", O_WRONLY);
    testing::Started s = testing::Start(
        NESTMARK_CLI, {jobs, "--html=" + view, a, fifo, b}, devnull);
    close(devnull);
    int w = -1;
    ASSERT_TRUE(WaitUntil([&] {
      w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      return w >= 0;
    }));
    fs::rename(view, moved);
    fcntl(w, F_SETFL, 0);
    EXPECT_EQ(write(w, "{}\n", 3), 3);
    close(w);
    RunResult r = testing::Finish(s);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(view));
    ExpectAWholeView(moved);
    EXPECT_EQ(std::distance(fs::directory_iterator(moved),
                            fs::directory_iterator()),
              6);  // with the shared script and style
  }
}

}  // namespace
}  // namespace nestmark

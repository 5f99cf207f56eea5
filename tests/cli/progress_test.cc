// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/pty.h"
#include "support/run.h"
#include "support/spawn.h"

namespace nestmark::cli {
namespace {

using namespace std::chrono_literals;
using testing::Pty;
using testing::ScreenLines;

// The terminal's lines without the spaces that cleared them.
std::vector<std::string> Shown(const std::string& bytes) {
  std::vector<std::string> lines = ScreenLines(bytes);
  for (std::string& l : lines) l.erase(l.find_last_not_of(' ') + 1);
  return lines;
}

TEST(FormatProgress, FilesBytesRateAndTimeLeftInTheWidth) {
  struct Case {
    ProgressCounts counts;
    double seconds;
    size_t width;
    std::string text;
  };
  const ProgressCounts half{5, 10, 50'000'000};
  const Case cases[] = {
      {{0, 10, 0}, 0.0, kAnyWidth, "0/10 files, 0.0 MB"},
      {{0, 10, 0}, 1.0, kAnyWidth, "0/10 files, 0.0 MB, 0.0 MB/s"},
      // The files to come as fast as those done.
      {half, 2.0, kAnyWidth, "5/10 files, 50.0 MB, 25.0 MB/s, 0:02 left"},
      {{1, 7201, 1'000'000},
       1.0,
       kAnyWidth,
       "1/7201 files, 1.0 MB, 1.0 MB/s, 2:00:00 left"},
      // Narrow: whole parts from the start, never a number cut short.
      {half, 2.0, 40, "5/10 files, 50.0 MB, 25.0 MB/s"},
      {half, 2.0, 19, "5/10 files, 50.0 MB"},
      {half, 2.0, 18, "5/10 files"},
      {half, 2.0, 9, "5/10"},
      {half, 2.0, 3, ""},
      {half, 2.0, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatProgress(c.counts, c.seconds, c.width), c.text) << c.width;
}

TEST(ShowProgress, ByWhenAndTerminals) {
  using When = Options::When;
  EXPECT_TRUE(ShowProgress(When::kAuto, true, false));
  EXPECT_FALSE(ShowProgress(When::kAuto, false, false));
  EXPECT_FALSE(ShowProgress(When::kAuto, true, true));
  EXPECT_TRUE(ShowProgress(When::kAlways, false, true));
  EXPECT_FALSE(ShowProgress(When::kNever, true, false));
}

// The line on a terminal, with a clock the test moves.
TEST(ProgressLine, DrawnLateAndSeldomClearedForMessagesAndAtTheEnd) {
  NESTMARK_SKIP_WITHOUT_PTY();
  Pty pty(30);
  ASSERT_GE(pty.master, 0);
  auto now = std::chrono::steady_clock::time_point{};
  auto clock = [&] { return now; };
  ProgressLine line(pty.slave, 4, clock, "xterm");

  now += 900ms;
  line.FileDone(1'000'000);
  line.Tick();
  EXPECT_EQ(pty.Drain(), "");  // not in the first second

  now += 200ms;
  line.Tick();
  std::string first = pty.Drain();
  // In the terminal's width, less one.
  EXPECT_EQ(first, "\r1/4 files, 1.0 MB, 0.9 MB/s\033[K");

  now += 100ms;
  line.FileDone(1'000'000);
  line.Tick();
  EXPECT_EQ(pty.Drain(), "");  // not again so soon
  now += 200ms;
  line.Tick();
  EXPECT_EQ(pty.Drain(), "\r2/4 files, 2.0 MB, 1.4 MB/s\033[K");

  line.Write("a message\n");
  std::string message = pty.Drain();
  EXPECT_EQ(message, "\r\033[Ka message\n");
  now += 1ms;
  line.Tick();  // cleared for a message: drawn again at once
  std::string again = pty.Drain();
  EXPECT_NE(again, "");
  line.Finish();
  std::string end = pty.Drain();
  EXPECT_EQ(end, "\r\033[K");
  now += 1s;
  line.Tick();
  EXPECT_EQ(pty.Drain(), "");
  EXPECT_EQ(ScreenLines(first + message + again + end),
            (std::vector<std::string>{"a message", ""}));

  // A run that ends in its first second shows nothing at all.
  ProgressLine quick(pty.slave, 1, clock, "xterm");
  quick.FileDone(0);
  quick.Tick();
  quick.Write("only this\n");
  quick.Finish();
  EXPECT_EQ(pty.Drain(), "only this\n");
}

// The first line of a run: one file of 1 MB done after 1.1 s, drawn as
// "1/4 files, 1.0 MB, 0.9 MB/s, 0:03 left" where it fits.
TEST(ProgressLine, FitsTheTerminalAndItsKind) {
  NESTMARK_SKIP_WITHOUT_PTY();
  struct Case {
    unsigned short columns;  // 0: a terminal that does not know
    const char* term;
    std::string drawn, cleared;
  };
  const std::string text = "1/4 files, 1.0 MB, 0.9 MB/s";
  const std::string spaces = "\r" + std::string(text.size(), ' ') + "\r";
  const Case cases[] = {
      {0, "xterm", "\r" + text + ", 0:03 left\033[K", "\r\033[K"},
      {12, "xterm", "\r1/4 files\033[K", "\r\033[K"},
      {5, "xterm", "\r1/4\033[K", "\r\033[K"},
      {1, "xterm", "", ""},  // nothing fits: nothing shows
      // No escape sequences: spaces clear the line.
      {30, "dumb", "\r" + text, spaces},
      {30, "", "\r" + text, spaces},
      {30, nullptr, "\r" + text, spaces},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.columns << " " << (c.term ? c.term : "(none)"));
    Pty pty(c.columns);
    ASSERT_GE(pty.master, 0);
    auto now = std::chrono::steady_clock::time_point{};
    auto clock = [&] { return now; };
    ProgressLine line(pty.slave, 4, clock, c.term);
    now += 1100ms;
    line.FileDone(1'000'000);
    line.Tick();
    EXPECT_EQ(pty.Drain(), c.drawn);
    // What a signal's end writes before its message.
    ClearProgressForEnd();
    EXPECT_EQ(pty.Drain(), c.cleared);
    line.Write("m\n");
    EXPECT_EQ(pty.Drain(), c.cleared + "m\n");
    line.Finish();
    ClearProgressForEnd();
    EXPECT_EQ(pty.Drain(), "");
  }
}

// Without escape sequences a shorter line covers the rest of the one
// before with spaces.
TEST(ProgressLine, DumbTerminalRedrawsOverTheWholeLine) {
  NESTMARK_SKIP_WITHOUT_PTY();
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto now = std::chrono::steady_clock::time_point{};
  auto clock = [&] { return now; };
  ProgressLine line(pty.slave, 4, clock, "dumb");
  now += 1000ms;
  line.FileDone(10'000'000);
  line.Tick();
  const std::string first = pty.Drain();
  EXPECT_EQ(first, "\r1/4 files, 10.0 MB, 10.0 MB/s, 0:03 left");
  now += 300ms;
  line.Tick();
  const std::string second = pty.Drain();
  EXPECT_EQ(second, "\r1/4 files, 10.0 MB, 7.7 MB/s, 0:04 left ");
  line.Finish();
  const std::string end = pty.Drain();
  EXPECT_EQ(ScreenLines(first + second + end),
            std::vector<std::string>{std::string(40, ' ')});
}

// Bytes read count while their file is still being listed.
TEST(ProgressLine, BytesReadBeforeTheFileIsDone) {
  NESTMARK_SKIP_WITHOUT_PTY();
  Pty pty;
  ASSERT_GE(pty.master, 0);
  auto now = std::chrono::steady_clock::time_point{};
  auto clock = [&] { return now; };
  ProgressLine line(pty.slave, 2, clock, "xterm");
  now += 1000ms;
  line.Read(3'000'000);
  line.Tick();
  EXPECT_EQ(pty.Drain(), "\r0/2 files, 3.0 MB, 3.0 MB/s\033[K");
  now += 1000ms;
  line.FileDone(5'000'000);  // more than was read: a pass that did not say
  line.Tick();
  EXPECT_EQ(pty.Drain(), "\r1/2 files, 5.0 MB, 2.5 MB/s, 0:02 left\033[K");
}

// The program on a terminal, listing a FIFO that the test holds open until
// the progress line is there: the line shows, a message clears it first,
// and the end clears it; on a pipe nothing shows, also in a long run.
class ProgressRun : public ::testing::Test {
 protected:
  void SetUp() override {
    fifo = dir.Path("slow.c");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    missing = dir.Path("missing.c");
    result = dir.Path("out.txt");
  }
  // Opens the FIFO for writing, writes a line and closes it.
  void Feed() const {
    int fd = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "int x {\n}\n", 10), 10);
    close(fd);
  }
  std::string Message() const {
    return "nestmark-cli: " + missing + ": No such file or directory\n";
  }
  testing::TempDir dir;
  std::string fifo, missing, result;
};

TEST_F(ProgressRun, OnATerminal) {
  NESTMARK_SKIP_WITHOUT_PTY();
  struct Case {
    const char* flag;
    const char* term;
  };
  for (const Case& c :
       {Case{"--color=never", "xterm"}, Case{"--progress", "xterm"},
        Case{"--progress", "dumb"}}) {
    SCOPED_TRACE(::testing::Message() << c.flag << " " << c.term);
    int out = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool fed = false;
    testing::PtyResult r = testing::RunOnPty(
        NESTMARK_CLI, {c.flag, "--color=never", "-j", "1", fifo, missing}, out,
        {{"TERM", c.term}}, [&](const std::string& seen) {
          if (!fed && seen.find("0/2 files") != std::string::npos) {
            fed = true;
            Feed();
          }
        });
    close(out);
    EXPECT_TRUE(fed);
    EXPECT_EQ(r.status, 1);
    const bool dumb = std::string_view(c.term) == "dumb";
    if (dumb) {
      EXPECT_EQ(r.seen.find('\033'), std::string::npos)
          << ::testing::PrintToString(r.seen);
    }
    EXPECT_NE(r.seen.find((dumb ? "\r" : "\r\033[K") + Message()),
              std::string::npos)
        << ::testing::PrintToString(r.seen);
    EXPECT_EQ(Shown(r.seen),
              (std::vector<std::string>{
                  Message().substr(0, Message().size() - 1), ""}))
        << ::testing::PrintToString(r.seen);
    EXPECT_NE(testing::ReadFile(result).find("BEGIN OF FILE  " + fifo),
              std::string::npos);
  }
}

// A signal that ends the run while the line shows: the line goes first,
// and the message has a line of its own.
TEST_F(ProgressRun, ClearedBeforeTheSignalsMessage) {
  for (const char* term : {"xterm", "dumb"}) {
    SCOPED_TRACE(term);
    int out = open("/dev/null", O_WRONLY);
    // The FIFO has no writer: the run waits in it, showing "0/1 files".
    testing::Started s = testing::Start(
        NESTMARK_CLI,
        {"--progress", "--color=never", "-j", "1", "-o", result, fifo}, out,
        [term] { return setenv("TERM", term, 1) == 0; });
    close(out);
    ASSERT_GT(s.pid, 0);
    fcntl(s.err, F_SETFL, O_NONBLOCK);
    std::string seen;
    EXPECT_TRUE(testing::WaitUntil([&] {
      char buf[256];
      ssize_t n = read(s.err, buf, sizeof buf);
      if (n > 0) seen.append(buf, static_cast<size_t>(n));
      return seen.find("0/1 files") != std::string::npos;
    }));
    kill(s.pid, SIGINT);
    testing::RunResult r = testing::Finish(s);
    seen += r.err;
    EXPECT_EQ(r.status, 130);
    const std::string message = "nestmark-cli: interrupted (SIGINT)\n";
    const std::string before =
        std::string_view(term) == "dumb" ? "\r" : "\r\033[K";
    EXPECT_TRUE(seen.ends_with(before + message))
        << ::testing::PrintToString(seen);
    EXPECT_EQ(Shown(seen), (std::vector<std::string>{
                               message.substr(0, message.size() - 1), ""}))
        << ::testing::PrintToString(seen);
  }
}

TEST_F(ProgressRun, NothingOnAPipeOrWhenTurnedOff) {
  NESTMARK_SKIP_WITHOUT_PTY();
  struct Case {
    std::vector<std::string> args;
    bool on_pty;
  };
  for (const Case& c : {Case{{"-o", result}, false},
                        Case{{"--no-progress", "--color=never"}, true}}) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-j", "1", fifo, missing});
    std::thread feeder([&] {
      // Long enough for the display to be due, were it shown.
      std::this_thread::sleep_for(1500ms);
      Feed();
    });
    std::string err;
    if (c.on_pty) {
      int out = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      err = testing::RunOnPty(NESTMARK_CLI, args, out).seen;
      close(out);
    } else {
      err = testing::Run(NESTMARK_CLI, args).err;
    }
    feeder.join();
    EXPECT_EQ(err, Message()) << ::testing::PrintToString(c.args);
  }
}

}  // namespace
}  // namespace nestmark::cli

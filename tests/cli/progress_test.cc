// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/progress.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/files.h"
#include "support/pty.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

using namespace std::chrono_literals;
using testing::Pty;
using testing::ScreenLines;

TEST(FormatProgress, FilesBytesRateAndTimeLeft) {
  struct Case {
    ProgressCounts counts;
    double seconds;
    size_t width;
    std::string text;
  };
  const Case cases[] = {
      {{0, 10, 0}, 0.0, 0, "0/10 files, 0.0 MB"},
      {{0, 10, 0}, 1.0, 0, "0/10 files, 0.0 MB, 0.0 MB/s"},
      // The files to come as fast as those done.
      {{5, 10, 50'000'000}, 2.0, 0,
       "5/10 files, 50.0 MB, 25.0 MB/s, 0:02 left"},
      {{1, 7201, 1'000'000}, 1.0, 0,
       "1/7201 files, 1.0 MB, 1.0 MB/s, 2:00:00 left"},
      {{5, 10, 50'000'000}, 2.0, 12, "5/10 files, "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FormatProgress(c.counts, c.seconds, c.width), c.text);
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
  Pty pty(30);
  ASSERT_GE(pty.master, 0);
  auto now = std::chrono::steady_clock::time_point{};
  ProgressLine line(pty.slave, 4, [&] { return now; });

  now += 900ms;
  line.FileDone(1'000'000);
  line.Tick();
  EXPECT_EQ(pty.Drain(), "");  // not in the first second

  now += 200ms;
  line.Tick();
  std::string first = pty.Drain();
  // Cut to the terminal's width, less one.
  EXPECT_EQ(first, "\r1/4 files, 1.0 MB, 0.9 MB/s, \033[K");

  now += 100ms;
  line.FileDone(1'000'000);
  line.Tick();
  EXPECT_EQ(pty.Drain(), "");  // not again so soon
  now += 200ms;
  line.Tick();
  EXPECT_EQ(pty.Drain(), "\r2/4 files, 2.0 MB, 1.4 MB/s, \033[K");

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
  ProgressLine quick(pty.slave, 1, [&] { return now; });
  quick.FileDone(0);
  quick.Tick();
  quick.Write("only this\n");
  quick.Finish();
  EXPECT_EQ(pty.Drain(), "only this\n");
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
  for (const char* flag : {"--color=never", "--progress"}) {
    int out = open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    bool fed = false;
    testing::PtyResult r = testing::RunOnPty(
        NESTMARK_CLI, {flag, "--color=never", "-j", "1", fifo, missing}, out,
        {}, [&](const std::string& seen) {
          if (!fed && seen.find("0/2 files") != std::string::npos) {
            fed = true;
            Feed();
          }
        });
    close(out);
    EXPECT_TRUE(fed) << flag;
    EXPECT_EQ(r.status, 1) << flag;
    EXPECT_NE(r.seen.find("\r\033[K" + Message()), std::string::npos)
        << flag << ": " << ::testing::PrintToString(r.seen);
    EXPECT_EQ(ScreenLines(r.seen),
              (std::vector<std::string>{
                  Message().substr(0, Message().size() - 1), ""}))
        << flag << ": " << ::testing::PrintToString(r.seen);
    EXPECT_NE(testing::ReadFile(result).find("BEGIN OF FILE  " + fifo),
              std::string::npos);
  }
}

TEST_F(ProgressRun, NothingOnAPipeOrWhenTurnedOff) {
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

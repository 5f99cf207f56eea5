// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// ProcessFile when a source or the result fails: each case names the file
// and the reason, the result keeps its earlier content byte for byte, and
// the sources after a failing one are still listed. (A missing result
// folder and /dev/full are in file_processor_test.cc.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/file_processor.h"
#include "support/failure_fixture.h"

namespace nestmark {
namespace {

namespace fs = std::filesystem;
using testing::ChildSetup;
using testing::kAsIs;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

class FailureMatrix : public testing::FailureFixture {
 protected:
  // Lists a, `bad` and b into the result through one context, in a child
  // after `setup`; returns each call's errors, one line a call.
  std::string ListThree(const ChildSetup& setup, const std::string& bad) {
    return testing::InChild(setup, [&] {
      Context ctx;
      std::string errors;
      for (const std::string& src : {a, bad, b}) {
        FileOutcome o = ProcessFile(ctx, {src}, {res});
        errors += o.source_error + "|" + o.result_error + "\n";
      }
      return errors;
    });
  }
};

TEST_F(FailureMatrix, SourcesThatCannotBeListed) {
  struct Case {
    std::string source;
    std::string reason;
    ChildSetup setup = kAsIs;
  };
  WriteFile(dir.Path("secret.c"), "{");
  chmod(dir.Path("secret.c").c_str(), 0);
  fs::create_directory(dir.Path("folder.c"));
  fs::create_symlink(res, dir.Path("symbolic.c"));
  fs::create_hard_link(res, dir.Path("hard.c"));
  std::vector<Case> cases = {
      {dir.Path("missing.c"), "No such file or directory"},
      {a + "/under-a-file.c", "Not a directory"},
      {dir.Path("folder.c"), "Is a directory"},
      {res, "input file is the result file"},
      {dir.Path("symbolic.c"), "input file is the result file"},
      {dir.Path("hard.c"), "input file is the result file"},
  };
  if (testing::CanRunUnprivileged())
    cases.push_back(
        {dir.Path("secret.c"), "Permission denied", testing::Unprivileged});
  const std::string good = Listing(a) + Listing(b);
  for (const Case& c : cases) {
    WriteFile(res, earlier);
    EXPECT_EQ(ListThree(c.setup, c.source),
              "|\n" + c.source + ": " + c.reason + "|\n|\n")
        << c.source;
    EXPECT_EQ(ReadFile(res), earlier + good) << c.source;
  }
  // The result given as an open descriptor, as standard output is.
  WriteFile(res, earlier);
  int fd = open(res.c_str(), O_WRONLY | O_APPEND);
  Context ctx;
  FileOutcome o = ProcessFile(ctx, {res}, {"standard output", fd});
  close(fd);
  EXPECT_EQ(o.source_error, res + ": input file is the result file");
  EXPECT_EQ(o.result_error, "");
  EXPECT_EQ(ReadFile(res), earlier);
}

// A source that opens but cannot be read (the memory of the process itself
// at address 0): the error is named, what was read is listed and framed,
// and the next source follows.
TEST_F(FailureMatrix, SourceWhoseReadFails) {
  const std::string mem = "/proc/self/mem";
  EXPECT_EQ(ListThree(kAsIs, mem), "|\n" + mem + ": Input/output error|\n|\n");
  WriteFile(dir.Path("empty.c"), "");
  EXPECT_EQ(ReadFile(res), earlier + Listing(a) +
                               Listing(dir.Path("empty.c"), mem) + Listing(b));
}

TEST_F(FailureMatrix, ResultsThatCannotBeOpened) {
  if (!testing::CanRunUnprivileged()) GTEST_SKIP() << "cannot drop root";
  fs::create_directory(dir.Path("folder"));
  fs::create_directory(dir.Path("closed"));
  fs::permissions(dir.Path("closed"),
                  fs::perms::owner_read | fs::perms::owner_exec |
                      fs::perms::others_read | fs::perms::others_exec);
  chmod(res.c_str(), 0444);
  struct Case {
    std::string result, reason;
  };
  const Case cases[] = {
      {dir.Path("folder"), "Is a directory"},
      {dir.Path("closed/result.txt"), "Permission denied"},
      {res, "Permission denied"},
  };
  for (const Case& c : cases) {
    std::string errors = testing::InChild(testing::Unprivileged, [&] {
      Context ctx;
      FileOutcome o = ProcessFile(ctx, {a}, {c.result});
      // The next call, to a result that works, lists normally.
      FileOutcome next = ProcessFile(ctx, {b}, {dir.Path("other.txt")});
      return o.source_error + "|" + o.result_error + "\n" + next.source_error +
             "|" + next.result_error + "\n";
    });
    EXPECT_EQ(errors, "|" + c.result + ": " + c.reason + "\n|\n") << c.result;
    EXPECT_EQ(ReadFile(dir.Path("other.txt")), Listing(b));
    fs::remove(dir.Path("other.txt"));
  }
  EXPECT_TRUE(fs::is_empty(dir.Path("folder")));
  EXPECT_FALSE(fs::exists(dir.Path("closed/result.txt")));
  EXPECT_EQ(ReadFile(res), earlier);
}

// The file may grow only 100 bytes: what reached it stays, the rest of the
// listing is dropped, and the error is named, in both write modes.
TEST_F(FailureMatrix, WriteFailsPartWay) {
  const std::string full = earlier + Listing(a);
  const size_t limit = earlier.size() + 100;
  ASSERT_GT(full.size(), limit + 100);
  for (FlushMode mode : {FlushMode::kEveryLine, FlushMode::kBlocks}) {
    WriteFile(res, earlier);
    std::string errors = testing::InChild(testing::FileSizeLimit(limit), [&] {
      Context ctx;
      FileOutcome o = ProcessFile(ctx, {a}, {res, -1, mode});
      return o.source_error + "|" + o.result_error;
    });
    EXPECT_EQ(errors, "|" + res + ": File too large");
    EXPECT_EQ(ReadFile(res), full.substr(0, limit));
  }
}

}  // namespace
}  // namespace nestmark

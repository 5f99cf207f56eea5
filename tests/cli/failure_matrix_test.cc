// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli when a source or the result fails: each case exits 1, names
// the file and the reason once, keeps the result's earlier content byte for
// byte, and still lists the sources after the failing one. (Missing sources,
// a result that is a directory, in a missing folder or /dev/full, and the
// result as source through a symbolic link or standard output are in
// cli_test.cc.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/file_processor.h"
#include "support/failure_fixture.h"

namespace nestmark {
namespace {

namespace fs = std::filesystem;
using testing::ChildSetup;
using testing::kAsIs;
using testing::ReadFile;
using testing::RunResult;
using testing::TempDir;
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

// The result may grow only 100 bytes: what reached it stays, the rest is
// dropped, the failure is named once for both sources, with -o and on
// standard output, written line by line or in blocks.
TEST_F(CliFailureMatrix, WriteFailsPartWay) {
  const std::string full = earlier + Listing(a) + Listing(b);
  const size_t limit = earlier.size() + 100;
  for (bool to_stdout : {false, true}) {
    for (bool line_buffered : {false, true}) {
      WriteFile(res, earlier);
      std::vector<std::string> args = {a, b};
      if (line_buffered) args.insert(args.begin(), "--line-buffered");
      int fd = -1;
      if (to_stdout)
        fd = open(res.c_str(), O_WRONLY | O_APPEND);
      else
        args.insert(args.begin(), {"-o", res});
      RunResult r = Cli(testing::FileSizeLimit(limit), args, fd);
      if (fd >= 0) close(fd);
      std::string name = to_stdout ? "standard output" : res;
      SCOPED_TRACE(name + (line_buffered ? " line by line" : " in blocks"));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "nestmark-cli: " + name + ": File too large\n");
      EXPECT_EQ(ReadFile(res), full.substr(0, limit));
    }
  }
}

}  // namespace
}  // namespace nestmark

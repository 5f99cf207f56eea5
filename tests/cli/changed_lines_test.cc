// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/changed_lines.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "support/files.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

// A name without quotes comes back as it is. In a quoted one the outer quotes go and the escapes
// are decoded byte by byte: the octal \303\251 becomes c3 a9, the two bytes of one UTF-8 letter.
// The b/ prefix is kept in both.
TEST(UnquoteGitPath, AsGitQuotesThem) {
  EXPECT_EQ(UnquoteGitPath("b/plain name.c"), "b/plain name.c");
  EXPECT_EQ(UnquoteGitPath("\"b/tab\\there\\n\\\"q\\\\\\303\\251.c\""),
            "b/tab\there\n\"q\\\xc3\xa9.c");
}

// Feeds Parse a written diff and list of tracked files, so no git is needed here, then asks about
// single lines by full path.
TEST(ChangedLines, RangesOfTheNewSideAndUntrackedFiles) {
  testing::TempDir dir;
  const std::string top = dir.Path("");
  // Path("") ends in a slash, which the root is passed without.
  const std::string root = top.substr(0, top.size() - 1);
  testing::WriteFile(dir.Path("a.c"), "");
  testing::WriteFile(dir.Path("old.c"), "");
  testing::WriteFile(dir.Path("new.c"), "");
  testing::WriteFile(dir.Path("sp \xe9.c"), "");
  // The hunks have no context lines. The quoted name holds octal 351, the byte e9, which is not
  // valid UTF-8 by itself and must still match the file on disk.
  const std::string diff =
      "diff --git a/a.c b/a.c\n"
      "--- a/a.c\n+++ b/a.c\n"
      "@@ -3 +3 @@ int f()\n-x\n+y\n"
      "@@ -10,0 +11,2 @@\n+a\n+b\n"
      "@@ -20,2 +21,0 @@\n-gone\n-gone\n"
      "diff --git \"a/sp \\351.c\" \"b/sp \\351.c\"\n"
      "--- \"a/sp \\351.c\"\n+++ \"b/sp \\351.c\"\n"
      "@@ -1 +1 @@\n-x\n+y\n";
  ChangedLines changed;
  // The names end in NUL, so the length is given: 4 + 6 + 7 = 17 bytes. Without it the string
  // would stop after a.c. new.c is left out, which makes it untracked.
  changed.Parse(root, diff, std::string("a.c\0old.c\0sp \xe9.c\0", 17));
  struct Case {
    std::string file;
    int64_t line;
    bool changed;
  };
  const Case cases[] = {
      {"a.c", 2, false},      {"a.c", 3, true},
      {"a.c", 4, false},      {"a.c", 11, true},
      {"a.c", 12, true},      {"a.c", 13, false},
      {"a.c", 21, true},      {"a.c", 22, true},  // beside what was removed
      {"a.c", 23, false},     {"old.c", 1, false},
      {"new.c", 1, true},  // not tracked
      {"sp \xe9.c", 1, true}, {"sp \xe9.c", 2, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(changed.Changed(dir.Path(c.file), c.line), c.changed)
        << c.file << ":" << c.line;
}

// In a small repository: the old faults stay silent, the new one and the
// one in a file not yet tracked are told, and a commit-less HEAD is the
// empty tree.
TEST(ChangedLines, OnlyFindingsOnChangedLinesAreReported) {
  // The package build has no git.
  if (system("git --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "no git";
  testing::TempDir dir;
  const std::string repo = dir.Path("repo");
  // Each command gets a new shell, so each has to enter the repository again.
  auto sh = [&](const std::string& command) {
    return testing::Run("/bin/sh", {"-c", "cd '" + repo + "' && " + command});
  };
  ASSERT_EQ(system(("mkdir '" + repo + "'").c_str()), 0);
  // A commit needs an identity, and the machine running the test may have none set.
  ASSERT_EQ(sh("git init -q . && git config user.email t@t && "
               "git config user.name t")
                .status,
            0);
  testing::WriteFile(repo + "/old.c",
                     "char *s = \"a;\nint f() {\n  return 0;\n}\n");
  testing::RunResult first = sh("git add old.c && " NESTMARK_CLI
                                " --check --changed-since=HEAD old.c");
  EXPECT_EQ(first.status, 1) << first.err;
  EXPECT_NE(first.err.find("old.c:1:11:"), std::string::npos);
  // From here on the open quote is part of HEAD.
  ASSERT_EQ(sh("git commit -qm old").status, 0);
  // An edit elsewhere in the old file, and a new fault in it.
  testing::WriteFile(repo + "/old.c",
                     "char *s = \"a;\nint f() {\n  if (1) {\n  return 0;\n}\n");
  testing::WriteFile(repo + "/new.c", "}\n");
  testing::RunResult r = sh(NESTMARK_CLI
                            " --check --no-diagnostics-show-caret "
                            "--changed-since=HEAD old.c new.c");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "old.c: In function 'f':\n"
            "old.c:3:10: warning: '{' not closed, probably: the '}' of line 5 "
            "was meant for the block around it [unclosed-block]\n"
            "old.c:5:1: note: the '}' that closed it\n"
            "new.c:1:1: warning: '}' closes no open block [stray-close]\n");
  // The edit was never staged, so checkout brings back the committed text. Its fault is still
  // there, but no line differs from HEAD, hence status 0.
  EXPECT_EQ(sh("git checkout -q old.c && rm new.c && " NESTMARK_CLI
               " --check --changed-since=HEAD old.c")
                .status,
            0);
  // Status 2 tells a run that could not be done from one with findings, which gives 1.
  testing::RunResult unknown = sh(NESTMARK_CLI
                                  " --changed-since=nope --sarif=new.sarif -o "
                                  "new.txt old.c");
  EXPECT_EQ(unknown.status, 2);
  // Refused before anything is listed: no output is left behind.
  EXPECT_EQ(sh("ls new.sarif new.txt 2>/dev/null").out, "");
  EXPECT_EQ(unknown.err,
            "nestmark-cli: --changed-since: 'nope' is no commit git knows\n");
  // The full path of a file in the repository is not enough when the command is run from the root
  // directory.
  testing::RunResult outside = testing::Run(
      "/bin/sh", {"-c", "cd / && " NESTMARK_CLI " --check --changed-since=HEAD "
                        "'" +
                            repo + "/old.c'"});
  EXPECT_EQ(outside.status, 2);
}

}  // namespace
}  // namespace nestmark::cli

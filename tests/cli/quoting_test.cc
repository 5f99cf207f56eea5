// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/quoting.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

struct QuoteCase {
  std::string name, shown;
};

// Names that a terminal shows as they are, and those that would break,
// reorder or garble the line, quoted byte by byte.
const std::vector<QuoteCase>& QuoteCases() {
  static const std::vector<QuoteCase> cases = {
      {"dir/a.c", "dir/a.c"},
      {"", "''"},  // named, not left out
      {"it's a.c", "it's a.c"},
      {"src/caf\u00e9.c", "src/caf\u00e9.c"},
      {"\u6e90/\u6587\u4ef6.c", "\u6e90/\u6587\u4ef6.c"},
      {"\u202f.c", "\u202f.c"},  // just past the bidirectional controls
      {"a\nb.c", "'a'$'\\n''b.c'"},
      {"it's\t.c", "'it'\\''s'$'\\t''.c'"},
      {"\x7f", "$'\\177'"},
      // Overrides, embeddings and isolates, which reorder what follows.
      {"a\u202ec.c", "'a'$'\\342\\200\\256''c.c'"},
      {"\u202ax\u202c", "$'\\342\\200\\252''x'$'\\342\\200\\254'"},
      {"\u2066x\u2069.c", "$'\\342\\201\\246''x'$'\\342\\201\\251''.c'"},
      {"\u200fx", "$'\\342\\200\\217''x'"},
      // Line and paragraph separators, which end a line.
      {"a\u2028b\u2029", "'a'$'\\342\\200\\250''b'$'\\342\\200\\251'"},
      {"a\u200bb", "'a'$'\\342\\200\\213''b'"},
      {"\xc2\x9bm", "$'\\302\\233''m'"},  // C1 CSI
      // No UTF-8: a stray byte, a cut sequence, an overlong form, a
      // surrogate; the valid letter beside them stays.
      {"\xe9t\xc3\xa9.c", "$'\\351''t\u00e9.c'"},
      {"a\xe2\x80", "'a'$'\\342'$'\\200'"},
      {"\xc0\xaf", "$'\\300'$'\\257'"},
      {"\xed\xa0\x80", "$'\\355'$'\\240'$'\\200'"},
  };
  return cases;
}

TEST(QuoteName, UnsafeCharactersAndBytesQuoted) {
  for (const QuoteCase& c : QuoteCases())
    EXPECT_EQ(QuoteName(c.name), c.shown) << ::testing::PrintToString(c.name);
}

// The shell reads every quoted name back byte for byte.
TEST(QuoteName, ReadBackByTheShell) {
  for (const QuoteCase& c : QuoteCases()) {
    if (c.shown == c.name) continue;
    testing::RunResult r =
        testing::Run("/bin/bash", {"-c", "printf %s " + c.shown}, "", -1,
                     [] { return setenv("LC_ALL", "C", 1) == 0; });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.name) << c.shown;
  }
}

TEST(QuoteMessage, PathBeforeTheLastColonOnly) {
  EXPECT_EQ(QuoteMessage("a\u202eb.c: No such file or directory"),
            "'a'$'\\342\\200\\256''b.c': No such file or directory");
  EXPECT_EQ(QuoteMessage("x: y\n: Permission denied"),
            "'x: y'$'\\n': Permission denied");
  EXPECT_EQ(QuoteMessage("caf\u00e9.c: Is a directory"),
            "caf\u00e9.c: Is a directory");
}

// The program's messages on standard error name such files quoted: an
// error for a source that is missing, a finding in one that is there.
TEST(QuoteName, InTheProgramsMessages) {
  testing::TempDir dir;
  const std::string rlo = dir.Path("gpj.\u202ec"), bad = dir.Path("\xe9.c");
  const std::string in = dir.Path("");  // the folder, with its '/'
  testing::WriteFile(bad, "}\n");
  testing::RunResult r = testing::Run(
      NESTMARK_CLI,
      {"-W", "--no-diagnostics-show-caret", "-o", "/dev/null", rlo, bad});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "nestmark-cli: '" + in +
                "gpj.'$'\\342\\200\\256''c': No such file or directory\n'" +
                in +
                "'$'\\351''.c':1:1: warning: '}' closes no open block "
                "[stray-close]\n");
}

}  // namespace
}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/file_processor.h"
#include "support/files.h"

namespace nestmark {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// "LINE: text" for each finding.
using Findings = std::vector<std::string>;

// True when every finding begins with the expected "LINE: text start".
::testing::AssertionResult Match(const Findings& got, const Findings& want) {
  bool ok = got.size() == want.size();
  for (size_t i = 0; ok && i < got.size(); ++i)
    ok = got[i].rfind(want[i], 0) == 0;
  if (ok) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << ::testing::PrintToString(got) << "\nwant "
         << ::testing::PrintToString(want);
}

Findings Watch(TempDir& dir, const std::string& text, Context& ctx) {
  std::string src = dir.Path("w.c");
  WriteFile(src, text);
  StructureWatch watch;
  ctx.Watch = &watch;
  FileOutcome o = ProcessFile(ctx, {src}, {dir.Path("out.txt")});
  ctx.Watch = nullptr;
  Findings out;
  for (const Finding& f : o.findings)
    out.push_back(std::to_string(f.line) + ": " + f.text);
  return out;
}

TEST(StructureWatch, FindsWhereTheStructureBreaks) {
  struct Case {
    const char* name;
    std::string text;
    Findings findings;
  };
  const Case cases[] = {
      {"balanced code", "int f() {\n  if (x) { y(); }\n}\n", {}},
      // Only the raw balance, which counts both heads, tells of them.
      {"alternative heads",
       "#ifdef A\nint f(a) {\n#else\nint f(b) {\n#endif\n}\n",
       {"7: the brace balance is 1, not 0"}},
      {"close with no open block",
       "x;\n}\n}\n{\n",
       {"2: closing brace with no open block",
        "5: the brace balance is -1, not 0"}},
      {"branches that differ",
       "f() {\n#if A\n  {\n#elif B\n#else\n  }\n#endif\n}\n",
       {"4: the branches of this conditional change",
        "2: 1 conditional slot is still in use at t"}},
      {"blocks left open",
       "a {\n b {\n  c {\n  }\n",
       {"1: 2 blocks are still open at the end of th",
        "5: the brace balance is 2, not 0"}},
      {"a name taken for a conditional",
       "#include \"notify.h\"\n#define verify(x) x\n",
       {"1: 2 conditional slots are still in use at "}},
      {"a comment left open",
       "x;\n/* begins\n here\n",
       {"2: the file ends inside the block comment b"}},
      {"braces in comments only move the balance",
       "/* { */\n",
       {"2: the brace balance is 1, not 0"}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    Context ctx;
    EXPECT_TRUE(Match(Watch(dir, c.text, ctx), c.findings)) << c.name;
  }
}

TEST(StructureWatch, ReportsTheDepthChangeOfEveryBranch) {
  TempDir dir;
  Context ctx;
  std::string src = dir.Path("w.c");
  WriteFile(src, "#if A\n{\n{\n#else\n}\n#endif\n");
  StructureWatch watch;
  ctx.Watch = &watch;
  FileOutcome o = ProcessFile(ctx, {src}, {dir.Path("out.txt")});
  ASSERT_EQ(o.findings.size(), 3u);
  EXPECT_EQ(o.findings[0].line, 5);  // the #else branch closes a block of none
  EXPECT_EQ(o.findings[1].line, 1);
  EXPECT_EQ(o.findings[1].text,
            "the branches of this conditional change the depth by +2, -1");
}

TEST(StructureWatch, CommentCarriedInFromTheFileBefore) {
  TempDir dir;
  Context ctx;
  ctx.Scan.InBlockComment = true;
  EXPECT_TRUE(Match(Watch(dir, "still inside\n", ctx),
                    {"2: the file ends inside a block comment carried in"}));
}

// A driver-shaped file that mixes them, with the listing it must still give.
TEST(StructureWatch, LeavesTheListingAsItIs) {
  const std::string text =
      "#ifndef DRV_H\n"
      "#define DRV_H\n"
      "#include \"notify.h\"\n"
      "static int probe(struct dev *d)\n"
      "#ifdef CONFIG_PM\n"
      "{\n"
      "\tpm_enable(d);\n"
      "#else\n"
      "{\n"
      "#endif /* ifdef CONFIG_PM */\n"
      "\treturn 0;\n"
      "}\n"
      "}\n"
      "static const char *names[] = { \"a\", \"b\" };\n"
      "/* unfinished: {\n";
  TempDir dir;
  std::string src = dir.Path("drv.c");
  WriteFile(src, text);
  Context plain, watched;
  StructureWatch watch;
  watched.Watch = &watch;
  ProcessFile(plain, {src}, {dir.Path("plain.txt")});
  FileOutcome o = ProcessFile(watched, {src}, {dir.Path("watched.txt")});
  EXPECT_EQ(ReadFile(dir.Path("plain.txt")), ReadFile(dir.Path("watched.txt")));
  Findings got;
  for (const Finding& f : o.findings)
    got.push_back(std::to_string(f.line) + ": " + f.text);
  // The comment on the #endif names a conditional: it forks rather than
  // merges, so the #ifdef stays open, and the close at line 13 has no block.
  EXPECT_TRUE(Match(got, {"13: closing brace with no open block",
                          "1: 4 conditional slots are still in use",
                          "15: the file ends inside the block comment begun",
                          "16: the brace balance is 1, not 0"}));
}

}  // namespace
}  // namespace nestmark

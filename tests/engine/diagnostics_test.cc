// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/diagnostics.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/memory_listing.h"

namespace nestmark {
namespace {

using testing::ListInMemory;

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

std::vector<Finding> Watch(const std::string& text, Context& ctx) {
  StructureWatch watch;
  ListInMemory(ctx, text, "w.c", watch);
  return watch.findings;
}

Findings Texts(const std::vector<Finding>& findings) {
  Findings out;
  for (const Finding& f : findings)
    out.push_back(std::to_string(f.line) + ": " + f.text);
  return out;
}

// "LINE:COLUMN kind", and " ~LINE" for a related line.
Findings Places(const std::vector<Finding>& findings) {
  Findings out;
  for (const Finding& f : findings)
    out.push_back(
        std::to_string(f.line) + ":" + std::to_string(f.column) + " " +
        std::string(Id(f.kind)) +
        (f.related_line ? " ~" + std::to_string(f.related_line) : ""));
  return out;
}

TEST(StructureWatch, FindsWhereTheStructureBreaks) {
  struct Case {
    const char* name;
    std::string text;
    Findings findings;
    Findings places;
  };
  const Case cases[] = {
      {"balanced code", "int f() {\n  if (x) { y(); }\n}\n", {}, {}},
      // Only the raw balance, which counts both heads, tells of them.
      {"alternative heads",
       "#ifdef A\nint f(a) {\n#else\nint f(b) {\n#endif\n}\n",
       {"7: the brace balance is 1, not 0"},
       {"7:0 brace-balance"}},
      {"close with no open block",
       "x;\n}\n}\n{\n",
       {"2: '}' closes no open block",
        "5: the brace balance is -1, not 0"},
       {"2:1 stray-close", "5:0 brace-balance"}},
      {"branches that differ",
       "f() {\n#if A\n  {\n#elif B\n#else\n  }\n#endif\n}\n",
       {"4: the branches of this conditional change",
        "2: #if without #endif"},
       {"4:1 branch-depth ~7", "2:1 unterminated-conditional"}},
      {"blocks left open",
       "a {\n b {\n  c {\n  }\n",
       {"1: '{' not closed (2 blocks open at the end)",
        "5: the brace balance is 2, not 0"},
       {"1:3 unclosed-block", "5:0 brace-balance"}},
      {"a name taken for a conditional",
       "#include \"notify.h\"\n#define verify(x) x\n",
       {"1: #if without #endif"},
       {"1:1 unterminated-conditional"}},
      {"a comment left open",
       "x;\n/* begins\n here\n",
       {"2: comment not closed at the end"},
       {"2:1 unterminated-comment"}},
      {"braces in comments only move the balance",
       "/* { */\n",
       {"2: the brace balance is 1, not 0"},
       {"2:0 brace-balance"}},
      // Columns count bytes from 1: the '#', the brace, the "/*".
      {"indented",
       "  #if A\n  x; }\nx { /* y\n",
       {"2: '}' closes no open block",
        "1: #if without #endif",
        "3: comment not closed at the end"},
       {"2:6 stray-close", "1:3 unterminated-conditional",
        "3:5 unterminated-comment"}},
  };
  for (const Case& c : cases) {
    Context ctx;
    const std::vector<Finding> got = Watch(c.text, ctx);
    EXPECT_TRUE(Match(Texts(got), c.findings)) << c.name;
    EXPECT_EQ(Places(got), c.places) << c.name;
  }
}

TEST(StructureWatch, ReportsTheDepthChangeOfEveryBranch) {
  Context ctx;
  const std::vector<Finding> f = Watch("#if A\n{\n{\n#else\n}\n#endif\n", ctx);
  ASSERT_EQ(f.size(), 3u);
  EXPECT_EQ(f[0].line, 5);  // the #else branch closes a block of none
  EXPECT_EQ(f[1].line, 1);
  EXPECT_EQ(f[1].text,
            "the branches of this conditional change the depth by +2, -1");
}

TEST(StructureWatch, CommentCarriedInFromTheFileBefore) {
  Context ctx;
  ctx.SetInBlockComment(true);
  // Begun before this file: the end is the place to show.
  EXPECT_EQ(Places(Watch("still inside\n", ctx)),
            Findings{"2:0 unterminated-comment"});
}

// Messages stay short enough for a compiler-style line; a long chain of
// branches shows the first few changes.
TEST(StructureWatch, MessagesStayShort) {
  std::string chain = "#if A\n{\n";
  for (int i = 0; i < 40; ++i) chain += "#else\n";
  chain += "#endif\n";
  Context ctx;
  std::vector<Finding> all = Watch(chain, ctx);
  for (const char* text :
       {"}\n",
        "{\n#if A\n#if B\n#if C\n#if D\n#if E\n#if F\n#if G\n#if H\n/* x\n"}) {
    std::vector<Finding> f = Watch(text, ctx);
    all.insert(all.end(), f.begin(), f.end());
  }
  ctx.SetInBlockComment(true);
  std::vector<Finding> carried = Watch("x\n", ctx);
  all.insert(all.end(), carried.begin(), carried.end());
  std::set<std::string_view> kinds;
  for (const Finding& f : all) {
    kinds.insert(Id(f.kind));
    EXPECT_LE(f.text.size(), 100u) << f.text;
  }
  EXPECT_EQ(kinds,
            (std::set<std::string_view>{
                "branch-depth", "unclosed-block", "unterminated-conditional",
                "unterminated-comment", "stray-close", "brace-balance"}));
  EXPECT_NE(all[0].text.find("+1, 0, 0, 0, 0, 0, 0, 0, ..."), std::string::npos)
      << all[0].text;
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
  Context watched;
  StructureWatch watch;
  EXPECT_EQ(ListInMemory(text, "drv.c"),
            ListInMemory(watched, text, "drv.c", watch));
  // The comment on the #endif names a conditional: it forks rather than
  // merges, so the #ifdef stays open, and the close at line 13 has no block.
  EXPECT_TRUE(Match(Texts(watch.findings),
                    {"13: '}' closes no open block",
                     "1: #if without #endif",
                     "15: comment not closed at the end",
                     "16: the brace balance is 1, not 0"}));
}

}  // namespace
}  // namespace nestmark

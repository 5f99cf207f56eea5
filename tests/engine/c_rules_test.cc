// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// C rules: which braces are structure, how conditionals chain, and what the
// findings point at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/c_findings.h"
#include "engine/context.h"
#include "engine/listing_sink.h"
#include "engine/run.h"
#include "engine/structure.h"
#include "support/shell.h"

namespace nestmark {
namespace {

struct Seen {
  std::string blocks;                 // "OPEN-CLOSE" of each, "-" for none
  std::vector<std::string> findings;  // "kind@line:column"
  int64_t balance = 0;                // the depth at the end
};

Seen UnderCRules(const std::string& text) {
  Context ctx;
  StructureRecorder rec;
  CStructureWatch watch;
  Fanout both(rec, watch);
  MemorySource src(text);
  ctx.List(src, "t.c", both, Rules::kC);
  Seen seen;
  for (const StructureBlock& b : rec.blocks) {
    if (!seen.blocks.empty()) seen.blocks += ' ';
    seen.blocks += std::to_string(b.open_line) + ":" +
                   std::to_string(b.open_column) + "-" +
                   (b.closed_line ? std::to_string(b.closed_line) + ":" +
                                        std::to_string(b.closed_column)
                                  : "");
  }
  for (const Finding& f : watch.findings)
    seen.findings.push_back(std::string(Id(f.kind)) + "@" + std::to_string(f.line) +
                            ":" + std::to_string(f.column));
  seen.balance = ctx.State(Rules::kC).BraceBalance();
  return seen;
}

TEST(CRules, BracesThatAreStructure) {
  struct Case {
    const char* name;
    std::string text;
    std::string blocks;
  };
  const Case cases[] = {
      {"a brace in a string", "int f() {\n  return \"}\";\n}\n", "1:9-3:1"},
      {"escapes in literals", "c = '\\''; s = \"\\\"{\"; d = '\\\\'; {}\n",
       "1:32-1:33"},
      {"prefixed literals", "a = L\"{\"; b = u8\"}\"; c = U'{'; {}\n",
       "1:32-1:33"},
      {"a raw string", "s = R\"x( } )\" )x\"; {}\n", "1:20-1:21"},
      {"a raw string over lines", "s = R\"(\n}\n)\"; {}\n", "3:5-3:6"},
      {"a raw prefix that is a name's end", "BAR\"}\"; {}\n", "1:9-1:10"},
      {"digit separators", "n = 1'000'000; {}\n", "1:16-1:17"},
      {"a multi-character constant", "m = 'ab'; {}\n", "1:11-1:12"},
      {"a line comment continued", "// a \\\n }\n{}\n", "3:1-3:2"},
      {"a string continued", "s = \"a\\\n}\"; {}\n", "2:5-2:6"},
      {"a block comment", "/* { */ {} /*\n}\n*/\n", "1:9-1:10"},
      {"a macro body", "#define M { \\\n }\n#define N {\n{}\n", "4:1-4:2"},
      {"a comment that keeps a macro going",
       "#define M do { /*\n */ } while (0)\n{}\n", "3:1-3:2"},
      {"a literal cut by its line's end", "s = \"a;\n{}\n", "2:1-2:2"},
      {"#if 0 text", "#if 0\n{ don't\n#else\n{\n#endif\n}\n", "4:1-6:1"},
      {"#elif 0 text", "#if A\n{\n#elif 0\n{\n#endif\n}\n", "2:1-6:1"},
      {"a comment between # and the name", "# /* c */ ifdef X\n{\n# endif\n}\n",
       "2:1-4:1"},
      // As clang-14 -E reads them: a comment is a blank before the '#',
      // and blanks may follow a backslash that joins two lines.
      {"a comment before the #", "/* c */ #define X {\n{}\n", "2:1-2:2"},
      {"blanks after a macro's backslash", "#define Y 1 \\  \n}\n{}\n",
       "3:1-3:2"},
      {"blanks after a line comment's backslash", "// c \\ \n{\n{}\n",
       "3:1-3:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnderCRules(c.text).blocks, c.blocks);
  }
}

// Each brace the C walk counts, in order: "{L:C" or "}L:C".
struct BraceTrail : QuietSink {
  std::string seen;
  const char* line = nullptr;
  int64_t number = 0;
  void LineStart(const char* b, int64_t n, int64_t) {
    line = b;
    number = n;
  }
  void Opened(const char* at) { Add('{', at); }
  void Closed(const char* at) { Add('}', at); }
  void Add(char brace, const char* at) {
    if (!seen.empty()) seen += ' ';
    seen += brace + std::to_string(number) + ":" + std::to_string(at - line + 1);
  }
};

std::string Braces(const std::string& text) {
  Context ctx;
  BraceTrail trail;
  MemorySource src(text);
  ctx.List(src, "t.c", trail, Rules::kC);
  return trail.seen;
}

// Lexing as clang's lexer does it. The braces are where clang-14's raw
// lexer (clang -cc1 -dump-raw-tokens) puts them, among the lines that
// clang -E keeps.
struct LexCase {
  const char* name;
  std::string text;
  std::string braces;
};
const LexCase kLexCases[] = {
    {"a comment opened and closed across backslash-newlines",
     "a /\\\n* c */ {\nb *\\\n/ }\n", "{2:8 }4:3"},
    {"a line comment begun across one", "/\\\n/ x {\n{}\n", "{3:1 }3:2"},
    {"a comment closed across two", "/* a *\\\n\\\n/ {}\n", "{3:3 }3:4"},
    {"the '*' of \"/*\" is no part of its end", "/*\\\n/ { */ {}\n",
     "{2:8 }2:9"},
    {"a division before one", "x = a /\\\nb; {}\n", "{2:4 }2:5"},
    {"digraphs", "f() <% g(); %>\n", "{1:5 }1:13"},
    {"digraphs among '<' and '%'", "a <<% b; <<<% %%> <%> %:%>\n",
     "{1:12 }1:16 {1:19 }1:25"},
    {"a digraph's brace in a macro body", "%:define M <%\n<%%>\n",
     "{2:1 }2:3"},
    {"\"##\" begins no directive", "##define A {\n}\n", "{1:12 }2:1"},
    {"a NUL in a comment", std::string("/* a \0 */\n{}\n", 14), "{2:1 }2:2"},
    {"#if, a backslash-newline, 0", "#if \\\n0\n{\n#endif\n{}\n", "{5:1 }5:2"},
    {"#elif, a backslash-newline, 0",
     "#if 1\n{\n#elif \\\n  0\n{\n#endif\n}\n", "{2:1 }7:1"},
    {"#if 0 continued by more", "#if 0 \\\n|| 1\n{\n#endif\n}\n",
     "{3:1 }5:1"},
    {"an #endif in a comment in #if 0",
     "#if 0\n/*\n#endif\n*/\n#else\n{\n#endif\n}\n", "{6:1 }8:1"},
    {"an apostrophe in #if 0 text, then /*",
     "#if 0\ndon't /*\n#else\n{\n#endif\n}\n", "{4:1 }6:1"},
    {"a # after a code line's backslash-newline", "x = 1; \\\n#if 0\n{}\n",
     "{3:1 }3:2"},
    {"a digraph directive", "%:if 0\n{\n%:endif\n{}\n", "{4:1 }4:2"},
};

TEST(CRules, LexedAsClangLexesThem) {
  for (const LexCase& c : kLexCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Braces(c.text), c.braces);
  }
}

using testing::Shell;

// The table's braces, from clang itself: each text lexed raw, or where it
// may hold a directive what clang -E keeps of it, each line kept where its
// line marker places it and the others blank.
TEST(CRules, TheLexingTableIsWhatClangLexes) {
  if (Shell("command -v clang").empty()) GTEST_SKIP() << "no clang";
  char dir[] = "/tmp/nestmark-lex-XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string in = std::string(dir) + "/t.c", out = std::string(dir) + "/e.c";
  for (const LexCase& c : kLexCases) {
    SCOPED_TRACE(c.name);
    FILE* f = fopen(in.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(c.text.data(), 1, c.text.size(), f);
    fclose(f);
    // -E keeps the text of each line it keeps, and its line markers say
    // where it stood; the raw lexer is asked for the places.
    const std::string kept = Shell("clang -E -x c " + in + " 2>/dev/null");
    std::string placed;
    int64_t line = 1;
    std::vector<std::string> lines;
    for (size_t at = 0; at < kept.size();) {
      size_t nl = kept.find('\n', at);
      if (nl == std::string::npos) nl = kept.size();
      const std::string l = kept.substr(at, nl - at);
      at = nl + 1;
      if (l.rfind("# ", 0) == 0) {
        line = std::stoll(l.substr(2));
        continue;
      }
      if (static_cast<int64_t>(lines.size()) < line) lines.resize(line);
      lines[line - 1] = l;
      ++line;
    }
    for (const std::string& l : lines) placed += l + "\n";
    if (c.text.find_first_of("#%") == std::string::npos) placed = c.text;
    f = fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fwrite(placed.data(), 1, placed.size(), f);
    fclose(f);
    const std::string raw =
        Shell("clang -cc1 -dump-raw-tokens " + out + " 2>&1 >/dev/null");
    // Each token a line: "l_brace '{' ... Loc=<FILE:LINE:COLUMN>".
    std::string seen;
    for (size_t at = 0; at < raw.size();) {
      size_t nl = raw.find('\n', at);
      if (nl == std::string::npos) nl = raw.size();
      const std::string l = raw.substr(at, nl - at);
      at = nl + 1;
      const bool open = l.rfind("l_brace ", 0) == 0;
      if (!open && l.rfind("r_brace ", 0) != 0) continue;
      const size_t loc = l.find("Loc=<"), end = l.find('>', loc);
      if (loc == std::string::npos || end == std::string::npos) continue;
      const std::string place = l.substr(loc + 5, end - loc - 5);
      const size_t column = place.rfind(':');
      const size_t row = place.rfind(':', column - 1);
      if (column == std::string::npos || row == std::string::npos) continue;
      if (!seen.empty()) seen += ' ';
      seen += (open ? "{" : "}") + place.substr(row + 1);
    }
    EXPECT_EQ(seen, c.braces);
  }
  unlink(in.c_str());
  unlink(out.c_str());
  rmdir(dir);
}

TEST(CRules, AStrayCloseAtDepthZeroClosesNothing) {
  // As a compiler carries on: the blocks after it keep their depth.
  Seen after = UnderCRules("}\nint f() {\n  if (x) {\n  }\n}\n");
  EXPECT_EQ(after.blocks, "2:9-5:1 3:10-4:3");
  EXPECT_EQ(after.findings, std::vector<std::string>{"stray-close@1:1"});
  EXPECT_EQ(after.balance, 0);
  // In a branch: the findings are those of a walk that goes below 0.
  Seen branch = UnderCRules(
      "#ifdef A\n}\n#endif\nint f() {\n}\n#ifdef A\n{\n#endif\n");
  EXPECT_EQ(branch.blocks, "4:9-5:1 7:1-");
  EXPECT_EQ(branch.findings, std::vector<std::string>{"stray-close@2:1"});
  Seen chain = UnderCRules(
      "void f() {\n}\n}\n#if A\n}\n#endif\nint g() {\n}\n");
  EXPECT_EQ(chain.blocks, "1:10-2:1 7:9-8:1");
  EXPECT_EQ((chain.findings),
            (std::vector<std::string>{"stray-close@3:1", "branch-depth@4:1"}));
}

TEST(CRules, OneChainPerConditional) {
  // Every branch starts from the #if's state; the first goes on.
  Seen heads = UnderCRules(
      "#ifdef A\nint f(a) {\n#elif B\nint f(b) {\n#else\nint f() {\n"
      "#endif\n  g();\n}\n");
  EXPECT_EQ(heads.blocks, "2:10-9:1 4:10- 6:9-");
  EXPECT_TRUE(heads.findings.empty());
  EXPECT_EQ(heads.balance, 0);
  // Directives by name: none of these is a conditional.
  Seen guard = UnderCRules(
      "#ifndef G\n#include <linux/jiffies.h>\n#define __NR_inotify_init1 1\n"
      "#undef verify\n#error no else here\nint f() {}\n#endif /* ifndef G "
      "*/\n");
  EXPECT_EQ(guard.blocks, "6:9-6:10");
  EXPECT_TRUE(guard.findings.empty());
}

TEST(CRules, FindingsPointAtTheirCause) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> findings;
  };
  const Case cases[] = {
      {"a close with no block", "x;\n  }\n", {"stray-close@2:3"}},
      // The if's block lost its '}': the one at column 1 was meant for f.
      {"the opener the indentation disowns",
       "void f() {\n    if (x) {\n        a();\n}\n",
       {"unclosed-block@2:12"}},
      // The if's block lost its '}': the one at column 1 was meant for f.
      {"the innermost open block",
       "void f() {\n  g();\n",
       {"unclosed-block@1:10"}},
      {"an #if with no #endif",
       "#ifdef A\nint x;\n",
       {"unterminated-conditional@1:1"}},
      {"#else and #endif alone",
       "#else\n#endif\n",
       {"stray-else@1:1", "stray-endif@2:1"}},
      {"a branch of three that differs",
       "#if A\n{\n#elif B\n#else\n{\n#endif\n}\n",
       {"branch-depth@3:1"}},
      // Twelve branches, the eleventh alone opening a block.
      {"a long chain's one branch that differs",
       [] {
         std::string t = "{\n#if A\n";
         for (int i = 0; i < 10; ++i) t += "#elif B" + std::to_string(i) + "\n";
         return t + "{\n#else\n#endif\n}\n";
       }(),
       {"branch-depth@12:1"}},
      {"an #if whose #else differs, never made up for",
       "#ifdef A\n{\n#else\n#endif\n}\n",
       {"branch-depth@3:1"}},
      // The only branch that builds opens a block never closed; the first,
      // an #error, is not the one the rest of the file is read with.
      {"a block opened after an #error branch",
       "#ifdef A\n#error no\n#else\nint f(void) {\n#endif\n",
       {"unclosed-block@4:13"}},
      {"a stray close after an #error branch",
       "#ifdef A\n#error no\n#else\n}\n#endif\n",
       {"stray-close@4:1"}},
      // B's branch is reachable: A || B is no closing condition for A alone.
      {"a closing condition that means something else",
       "#ifdef A\n{\n#endif\n#if defined(A) || defined(B)\n}\n#endif\n",
       {"branch-depth@1:1", "branch-depth@4:1"}},
      // A default's #ifndef is no include guard: its #else is C too.
      {"a block opened after a default",
       "#ifndef S\n# define S 1\n#else\n{\n# if !S\n#  error x\n# endif\n"
       "#endif\n",
       {"branch-depth@3:1"}},
      // A default's #ifndef is no include guard.
      {"a block opened under a default's #ifndef",
       "#ifndef G\n#define G\n#endif\n#ifndef N\n#define N 64\nvoid f() {\n"
       "#endif\n}\n",
       {"branch-depth@4:1"}},
      {"an unterminated literal",
       "char c = 'x;\n",
       {"unterminated-literal@1:10"}},
      {"an unterminated comment",
       "int a;\n  /* x\n",
       {"unterminated-comment@2:3"}},
      // The line is lexed on past the NUL, where the literal ends.
      {"a NUL in a string literal", std::string("s = \"a\0\";\n", 10), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnderCRules(c.text).findings, c.findings);
  }
}

// Which block lost its '}': each text has one removed, from the block that
// opens at the place expected.
TEST(CRules, TheBlockThatLostItsClose) {
  struct Case {
    const char* name;
    std::string text;
    std::string opener;  // "line:column" of the unclosed-block finding
  };
  const std::string wrapped_if =
      "void g(void) {\n  if (a &&\n      b) {\n    c();\n  }\n}\n";
  const std::string lost_in_f = "void f(void) {\n  if (x) {\n    a();\n}\n";
  const Case cases[] = {
      // A '{' ending a wrapped head is the head's: the '}' at the if's
      // column is its own, not a sign.
      {"after a wrapped condition", wrapped_if + lost_in_f, "8:10"},
      {"after a wrapped condition with a comment",
       "void g(void) {\n  if (a && // why\n      b) {\n    c();\n  }\n}\n" +
           lost_in_f,
       "8:10"},
      {"after a wrapped loop head",
       "void g(void) {\n  for (i = 0;\n       i < n; i++) {\n    c();\n  }\n"
       "}\n" + lost_in_f,
       "8:10"},
      {"after a constructor's initializers",
       "A::A()\n    : a_(1),\n      b_(2) {\n}\n" + lost_in_f, "6:10"},
      {"after a wrapped function head",
       "static int g(int a,\n             int b) {\n  return a;\n}\n" +
           lost_in_f,
       "6:10"},
      // What follows the function stands beside it: its block held on.
      {"before the next function", lost_in_f + wrapped_if, "2:10"},
      {"a function's own", "void f(void) {\n  a();\nvoid g(void) {\n}\n",
       "1:14"},
      // In a namespace whose contents are not indented, the comment says
      // what the '}' was meant to close.
      {"the last in a namespace",
       "namespace n {\nvoid g() {\n}\nclass C {\n  int x;\n;\n}  // namespace "
       "n\n",
       "4:9"},
      {"in a namespace, before the next function",
       "namespace n {\nvoid g() {\n  if (a) {\n    b();\n}\nvoid h() {\n}\n}"
       "\n",
       "3:10"},
      // A type's body ends with a ';': the '}' alone is extern "C"'s.
      {"a type's body",
       "#ifdef __cplusplus\nextern \"C\" {\n#endif\nstruct a {\n  int x;\n;\n"
       "int f(void);\n#ifdef __cplusplus\n}\n#endif\n",
       "4:10"},
      // Tabs to stops of 8: "\t" is right of six spaces.
      {"tabs and spaces",
       "class A {\n      void f()\n      {\n\tif (x)\n\t  {\n\t    a();\n\t  }\n"
       "      }\n      void g()\n      {\n\tb();\n\n};\n",
       "10:7"},
      {"a case at its switch's column is no sign",
       "void g() {\n  switch (x) {\n  case 1: {\n    a();\n  }\n  }\n}\n" +
           lost_in_f,
       "9:10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UnderCRules(c.text).findings,
              std::vector<std::string>{"unclosed-block@" + c.opener});
  }
}

TEST(CRules, AGuessedOpenerSaysProbably) {
  Context ctx;
  CStructureWatch watch;
  MemorySource src("void f(void) {\n  if (x) {\n    a();\n}\n");
  ctx.List(src, "t.c", watch, Rules::kC);
  ASSERT_EQ(watch.findings.size(), 1u);
  EXPECT_EQ(watch.findings[0].text,
            "'{' not closed, probably: the '}' of line 4 was meant for the "
            "block around it");
  EXPECT_EQ(watch.findings[0].related_line, 4);
  // With one block open and nothing to go by, it is no guess.
  CStructureWatch plain;
  MemorySource one("void f(void) {\n  a();\n");
  ctx.List(one, "t.c", plain, Rules::kC);
  ASSERT_EQ(plain.findings.size(), 1u);
  EXPECT_EQ(plain.findings[0].text, "'{' not closed");
}

TEST(CRules, KnownIdiomsAreSilent) {
  const std::string idioms[] = {
      // A block opened under one conditional, closed under another on the
      // same condition, also spelt otherwise and inside include guards.
      "#ifndef H\n#define H\n#ifdef __cplusplus\nextern \"C\" {\n#endif\n"
      "int f(void);\n#ifdef __cplusplus\n}\n#endif\n#endif /* H */\n",
      "#if defined(__cplusplus)\nextern \"C\" {\n#endif\n#ifdef __cplusplus\n"
      "}\n#endif\n",
      // The same with an #else, and a loop head under one condition.
      "void f() {\n#if N == 2\n  for (;;) {\n#else\n  {\n#endif\n    g();\n"
      "  }\n}\n",
      "void f() {\n#if N == 2\n  for (;;) {\n#else\n#endif\n    g();\n"
      "#if N == 2\n  }\n#endif\n}\n",
      // Branches that cannot be built are not compared.
      "#if A\nnamespace a {\n#else\n#error unsupported\n#endif\nint x;\n"
      "#if A\n}\n#endif\n",
      "#if 0\n{ text, not C: it's\n#endif\n",
      // Closed under a condition that means the same, however spelt and
      // however many branches either chain has.
      "#if defined(__cplusplus)\nextern \"C\" {\n#elif defined(_MSC_VER)\n"
      "int m;\n#else\nint o;\n#endif\nint f(void);\n#if defined(__cplusplus)\n"
      "}\n#endif\n",
      "namespace std {\n#if A\nint a;\n#elif defined(B)\nnamespace tr1 {\n"
      "#else\n#error no\n#endif\nint f();\n#if !A && defined(B)\n}\n#endif\n"
      "}\n",
      "#if defined(X) && !defined(C)\n{\n#endif\n#if !defined(C) && \\\n"
      "    defined(X)\n}\n#endif\n",
      "#ifndef X\nint a;\n#else\n{\n#endif\n#ifdef X\n}\n#endif\n",
      "#if A\nif (a) {\n#elif B\nif (b) {\n#endif\n  g();\n#if A || B\n}\n"
      "#endif\n",
      // A flag defined where the block opens says where it closes.
      "#ifdef __cplusplus\n#define NEED_EXTERN_C\nextern \"C\" {\n#endif\n"
      "int f(void);\n#ifdef NEED_EXTERN_C\n}\n#endif\n",
      // #pragma GCC error stops as #error does.
      "#ifdef A\n#pragma GCC error \"no\"\n#else\nvoid f(void) {\n#endif\n}\n",
      // A directive without its name names nothing, and is read safely.
      "#ifdef A\n#ifndef\n{\n#endif\n#ifndef\n}\n#endif\n#endif\n",
  };
  for (const std::string& text : idioms) {
    SCOPED_TRACE(text);
    EXPECT_EQ(UnderCRules(text).findings, std::vector<std::string>{});
  }
}

TEST(CRules, TheListingsRulesStayAsTheyWere) {
  // One read, two walks: the listing's stream is what it is alone.
  const std::string text = "#include <notify.h>\nf() { return \"}\"; }\n";
  Context alone;
  StructureRecorder listing_alone;
  MemorySource a(text);
  alone.List(a, "t.c", listing_alone);
  Context both;
  StructureRecorder listing, c;
  MemorySource b(text);
  both.List(b, "t.c", listing, Rules::kListing, c, Rules::kC);
  EXPECT_EQ(listing.blocks.size(), listing_alone.blocks.size());
  EXPECT_EQ(listing.conditionals.size(), 1u);  // notify.h holds "if"
  EXPECT_EQ(c.conditionals.size(), 0u);
  EXPECT_EQ(both.BraceBalance(), alone.BraceBalance());
  EXPECT_EQ(both.State(Rules::kC).BraceBalance(), 0);
}

}  // namespace
}  // namespace nestmark

namespace nestmark {
namespace {

// The listing under C rules of `text`, as one block walked with its masks.
std::string CListing(const std::string& text, bool keep_indent = false) {
  ProcessOptions o;
  o.ListingRules = Rules::kC;
  o.KeepIndent = keep_indent;
  Context ctx(o);
  std::string buffer;
  ListingWriter writer(-1, FlushMode::kMemory, ctx.Options(), buffer);
  ListingSink listing(writer);
  MemorySource src(text);
  ctx.List(src, "t.c", listing, Rules::kC);
  return std::string(writer.bytes());
}

// After a stray '}' the C listing's markers count from depth 0 again; the
// listing's rules keep their numbering, below 0.
TEST(CRules, TheCListingCarriesOnAfterAStrayClose) {
  EXPECT_NE(CListing("}\nf() {\n}\n").find("\n1:{"), std::string::npos);
  Context ctx;
  std::string buffer;
  ListingWriter writer(-1, FlushMode::kMemory, ctx.Options(), buffer);
  ListingSink listing(writer);
  MemorySource src("}\nf() {\n}\n");
  ctx.List(src, "t.c", listing);
  EXPECT_EQ(std::string(writer.bytes()).find("1:"), std::string::npos);
}

// The block walk, which follows the block's event bits and hands a line to
// the line splitter at its first C byte that is no brace, against the line
// walk, which scans for every byte: a NUL in the last line makes the reader
// hand every line on by itself, and changes nothing else.
TEST(CRules, TheBlockWalkGivesTheLineWalksListing) {
  std::vector<std::string> texts = {
      "int f() {\n  return \"}\";\n}\n",
      "s = R\"x(\n } \n)x\"; { '{' }\n/* {\n} */ {\n}\n",
      "#define M { \\\n }\n#if 0\n{\n#else\n{\n#endif\n}\n// \\\n{\n",
      "/* a */ #if 0\n{\n/* b */ #endif\n// c \\ \n{\n/**/{}\n",
      "{ } {\r\n \t\r\n/*\r\n } */ { \"{\" }\r\n  \t# if 1 {\n\t}\r\n",
      std::string(70, ' ') + "{" + std::string(63, 'x') + "\"}\"" +
          std::string(64, '}') + "\n",
  };
  // Random texts of the bytes that matter, across many 64-byte chunks.
  uint32_t seed = 7;
  const char alphabet[] = "{}\"'/*\\\n #ifR(x)0e\r\t%<>:";
  for (int t = 0; t < 200; ++t) {
    std::string text;
    const int n = 1 + static_cast<int>(seed % 700);
    for (int i = 0; i < n; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % (sizeof alphabet - 1)];
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    SCOPED_TRACE(::testing::PrintToString(text));
    for (bool keep_indent : {false, true})
      EXPECT_EQ(CListing(text + "\n", keep_indent),
                CListing(text + "\n" + std::string(1, '\0'), keep_indent));
  }
}

}  // namespace
}  // namespace nestmark

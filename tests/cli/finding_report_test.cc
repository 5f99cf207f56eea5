// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/finding_report.h"

#include <gtest/gtest.h>

#include <sstream>

#include "support/files.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

// The function each line of `source` is in, as "LINE:NAME" for the lines
// inside one.
std::vector<std::string> Functions(const std::string& source) {
  FunctionTracker tracker;
  std::vector<std::string> in;
  std::istringstream lines(source);
  std::string line;
  for (int n = 1; std::getline(lines, line); ++n)
    if (std::string_view f = tracker.Feed(line); !f.empty())
      in.push_back(std::to_string(n) + ":" + std::string(f));
  return in;
}

TEST(FunctionTracker, FollowsHeadsAtColumnOneToTheirClosingBrace) {
  struct Case {
    const char* name;
    const char* source;
    std::vector<std::string> in;
  };
  const Case cases[] = {
      {"a head with its brace",
       "int f(void) {\n  x;\n}\ny;\n",
       {"1:f", "2:f", "3:f"}},
      {"the brace on a line of its own, a head over two lines",
       "static int\nprobe(struct dev *d,\n      int n)\n{\n  x;\n}\n",
       {"4:probe", "5:probe", "6:probe"}},
      {"prototypes and initializers are no heads",
       "int f(void);\nint g(int a,\n      int b);\nstatic int t[] = {\n  "
       "f(1),\n};\n",
       {}},
      {"a C++ member",
       "void Foo::~Foo() {\n}\n",
       {"1:Foo::~Foo", "2:Foo::~Foo"}},
      {"old-style parameters", "int f(a)\nint a;\n{\n}\n", {"3:f", "4:f"}},
      {"directives and blank lines inside",
       "int f() {\n#if A\n\n#endif\n}\n",
       {"1:f", "2:f", "3:f", "4:f", "5:f"}},
      {"keywords at column 1 are no names", "if (x) {\n}\n", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Functions(c.source), c.in) << c.name;
}

TEST(Display, ColumnsAsATerminalShowsThem) {
  struct Case {
    std::string line;
    int64_t byte_column;
    std::string text;
    int64_t caret;
  };
  const Case cases[] = {
      {"ab{", 3, "ab{", 3},
      {"\t{", 2, "        {", 9},  // a tab to the next stop of 8
      {"ab\tc", 4, "ab      c", 9},
      {"\xc3\xa9{", 3, "\xc3\xa9{", 2},          // é is one column, two bytes
      {"\xe4\xb8\xad{", 4, "\xe4\xb8\xad{", 3},  // a wide character
      {"\xff{", 2, "<ff>{", 5},                  // no UTF-8
      {"\x1b[31m{", 6, "<1b>[31m{", 9},  // no escape reaches the terminal
      {"\xe2\x80\xae{", 4, "<e2><80><ae>{", 13},  // nor a bidirectional control
      {"x;", 3, "x;", 3},                         // just past the end
      {"x;", 0, "x;", 0},
  };
  for (const Case& c : cases) {
    DisplayLine d = Display(c.line, c.byte_column);
    EXPECT_EQ(d.text, c.text) << c.line;
    EXPECT_EQ(d.caret, c.caret) << c.line;
  }
}

TEST(FormatReport, ByLineUnderTheirFunctionsWithCaretsAndNotes) {
  std::vector<Finding> findings = {
      {11, 18, FindingKind::kUnterminatedLiteral, "literal", 0},
      {2, 16, FindingKind::kUnclosedBlock, "not closed", 0},
      {8, 1, FindingKind::kBranchDepth, "depth", 6},
  };
  SortFindings(findings);
  testing::TempDir dir;
  const std::string path = dir.Path("drv.c");
  testing::WriteFile(path,
                     "int probe(struct dev *d) {\n"
                     "    if (d->ok) {\n"
                     "        start(d);\n"
                     "}\n"
                     "\n"
                     "  #ifdef CONFIG_PM\n"
                     "static int suspend(void) {\n"
                     "#else\n"
                     "#endif\n"
                     "}\n"
                     "\tconst char *m = \"oops;\n");
  const QuotedLines lines = ReadQuotedLines(path, {2, 6, 8, 11});
  EXPECT_EQ(FormatReport("drv.c", findings, lines, {}),
            "drv.c: In function 'probe':\n"
            "drv.c:2:16: warning: not closed [unclosed-block]\n"
            "    2 |     if (d->ok) {\n"
            "      |                ^\n"
            "drv.c: In function 'suspend':\n"
            "drv.c:8:1: warning: depth [branch-depth]\n"
            "    8 | #else\n"
            "      | ^\n"
            "drv.c:6:3: note: in this conditional\n"
            "    6 |   #ifdef CONFIG_PM\n"
            "      |   ^\n"
            "drv.c: At top level:\n"
            "drv.c:11:18: warning: literal [unterminated-literal]\n"
            "   11 |         const char *m = \"oops;\n"
            "      | " +
                std::string(24, ' ') + "^\n");
  ReportStyle plain;
  plain.caret = false;
  plain.functions = false;
  EXPECT_EQ(FormatReport("drv.c", findings, {}, plain),
            "drv.c:2:16: warning: not closed [unclosed-block]\n"
            "drv.c:8:1: warning: depth [branch-depth]\n"
            "drv.c:6: note: in this conditional\n"
            "drv.c:11:18: warning: literal [unterminated-literal]\n");
}

TEST(FormatReport, ALongLineIsShownAsAWindowAroundItsColumn) {
  testing::TempDir dir;
  const std::string path = dir.Path("min.c");
  testing::WriteFile(
      path, std::string(100000, ' ') + "}" + std::string(100000, 'x') + "\n");
  const std::vector<Finding> findings = {
      {1, 100001, FindingKind::kStrayClose, "t", 0}};
  const std::string report =
      FormatReport("min.c", findings, ReadQuotedLines(path, {1}), {});
  EXPECT_LT(report.size(), 700u);
  const size_t quote = report.find("    1 | ");
  const size_t caret = report.find("      | ");
  ASSERT_NE(quote, std::string::npos);
  ASSERT_NE(caret, std::string::npos);
  EXPECT_EQ(report[quote + 8 + (report.find('^', caret) - caret - 8)], '}');
}

}  // namespace
}  // namespace nestmark::cli

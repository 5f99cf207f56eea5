// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/line_splitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/block_masks.h"
#include "support/pieces.h"

namespace nestmark {
namespace {

using testing::Pieces;
using Lines = std::vector<std::string>;

TEST(SplitLine, WorkedExample) {
  EXPECT_EQ(Pieces({"void f(){}", "if(a){b();}else{c();}", "if(x){", "}else{",
                    "}", "int a[]={1,{2,3}};"}),
            (Lines{"|void f()", "1:|{",     "|}",        "|if(a)", "2:|{b();",
                   "|}else",    "3:|{c();", "|}",        "|if(x)", "4:|{",
                   "4:|",       "|}else",   "5:|{",      "5:|",    "|}",
                   "|int a[]=", "6:|{1,",   "6:7:|{2,3", "6:|}",   "|};"}));
}

// One line from a fresh context, and the pieces it gives.
TEST(SplitLine, SingleLines) {
  struct Case {
    std::string line;
    Lines pieces;
  };
  const Case cases[] = {
      // Leading whitespace goes; inner and trailing whitespace stays.
      {"", {"|"}},
      {"    ", {"|"}},
      {"\t\t", {"|"}},
      {" \t\v\f ", {"|"}},
      {"\t\tint x;", {"|int x;"}},
      {"\t\ta\tb\t{\tc", {"|a\tb\t", "1:|{\tc"}},
      {"x;  ", {"|x;  "}},
      {"\xa0x", {"|\xa0x"}},
      {"  \r", {"|"}},
      {"x\r", {"|x\r"}},
      {"{", {"|", "1:|{"}},
      // Character literals.
      {"c = '{';", {"|c = '{';"}},
      {"if (c == '}') {", {"|if (c == '}') ", "1:|{"}},
      {"c = '\\''{", {"|c = '\\''", "1:|{"}},
      {"'{ '", {"|'", "1:|{ '"}},
      {"' {'", {"|' ", "1:|{'"}},
      {"x'{", {"|x'", "1:|{"}},
      // Strings are not recognised.
      {"printf(\"{%d}\\n\");", {"|printf(\"", "1:|{%d", "|}\\n\");"}},
      {"s = \"// {\";", {"|s = \"// {\";"}},
      // Comments.
      {"int x; // {", {"|int x; // {"}},
      {"{ // }", {"|", "1:|{ // }"}},
      {"/* { */{", {"|/* { */", "1:|{"}},
      {"/*/ {", {"|/*/ ", "1:|{"}},
      {"/**/{", {"|/**/", "1:|{"}},
      {"/* x *//{", {"|/* x *//{"}},
      {"/* x */*{", {"|/* x */*{"}},
      {"*/{", {"|*/", "1:|{"}},
      {"/ {", {"|/ ", "1:|{"}},
      // Braces on directive lines count like any others.
      {"#define BEGIN {", {"|#define BEGIN ", "1:|{"}},
      // More closes than opens: levels at or below 0 are never shown.
      {"}}{{{", {"|", "|}", "|}", "|{", "|{", "3:|{"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pieces({c.line}), c.pieces) << c.line;
}

TEST(SplitLine, SlashAsteriskSlashOpensAndClosesTheComment) {
  // The asterisk serves both the opener and the closer.
  SplitState st;
  EXPECT_EQ(Pieces(st, {"/*/ {"}), (Lines{"|/*/ ", "1:|{"}));
  EXPECT_FALSE(st.Scan.InBlockComment);
  SplitState st2;
  EXPECT_EQ(Pieces(st2, {"a /*/ b */ {"}), (Lines{"|a /*/ b */ ", "1:|{"}));
  EXPECT_FALSE(st2.Scan.InBlockComment);
}

TEST(SplitLine, BlockCommentRunsOverLines) {
  SplitState st;
  EXPECT_EQ(Pieces(st, {"/* {", " } { //", "*/ {"}),
            (Lines{"|/* {", "|} { //", "|*/ ", "1:|{"}));
  EXPECT_FALSE(st.Scan.InBlockComment);
  EXPECT_FALSE(st.Scan.InLineComment);
}

TEST(SplitLine, LineCommentEndsWithItsLine) {
  SplitState st;
  Pieces(st, {"x; // /* {"});
  EXPECT_TRUE(st.Scan.InLineComment);
  EXPECT_FALSE(st.Scan.InBlockComment);
  EXPECT_EQ(Pieces(st, {"{"}), (Lines{"|", "1:|{"}));
  EXPECT_FALSE(st.Scan.InLineComment);
}

TEST(SplitLine, AnyNumberOfPieces) {
  for (int braces : {15, 16, 40}) {
    std::string line(static_cast<size_t>(braces), '{');
    Lines pieces = Pieces({line});
    ASSERT_EQ(pieces.size(), static_cast<size_t>(braces) + 1);
    EXPECT_EQ(pieces.back().size(),
              (braces < 10 ? 2u * braces : 2u * 9 + 3u * (braces - 9)) + 2);
  }
}

TEST(SplitLine, StopsAtNul) {
  EXPECT_EQ(Pieces({std::string("a{\0}b", 5)}), (Lines{"|a", "1:|{"}));
}

TEST(SplitLine, KeepIndentKeepsLeadingWhitespace) {
  struct Case {
    std::string line;
    Lines pieces;
  };
  const Case cases[] = {
      {"\t\tint x;", {"|\t\tint x;"}},
      {"  {", {"|  ", "1:|{"}},
      {"   ", {"|   "}},
      {"", {"|"}},
  };
  ProcessOptions keep;
  keep.KeepIndent = true;
  for (const Case& c : cases)
    EXPECT_EQ(Pieces({c.line}, keep), c.pieces) << c.line;
}

// Notes every piece and every event a sink hears, in order, each with
// where it points (as an offset from `base`).
struct Journal {
  std::vector<std::string>& out;
  const char* base;
  std::string At(const char* p) const { return "@" + std::to_string(p - base); }
  void BeginFile(std::string_view, const ListState&) { out.push_back("BF"); }
  void Dropped(const char* b, const char*) { out.push_back("X" + At(b)); }
  void LineStart(const char* b, int64_t number, int64_t offset) {
    out.push_back("NL" + std::to_string(number) + "=" +
                  std::to_string(offset) + At(b));
  }
  void Directive(const DirectiveLine& d) {
    out.push_back("D" + std::to_string(static_cast<int>(d.action())) +
                  At(d.hash()));
  }
  void Piece(std::string_view marker, const char* b, const char* e) {
    out.push_back(std::string(marker) + "|" + std::string(b, e) + At(b));
  }
  void Opened(const char* at) { out.push_back("O" + At(at)); }
  void Closed(const char* at) { out.push_back("C" + At(at)); }
  void CommentOpened(const char* at) { out.push_back("/*" + At(at)); }
  void Note(NoteKind n, const char* at) {
    out.push_back("N" + std::to_string(static_cast<int>(n)) + At(at));
  }
  void LineEnd(const char* e) { out.push_back("LE" + At(e)); }
  void EndFile() { out.push_back("EF"); }
};

// What a text of whole lines gives, walked as one block from its masks and
// split line by line (with the line events around each line, as a run
// gives them), with the state each walk leaves.
std::pair<Lines, std::string> WalkBlock(const std::string& text,
                                        const ProcessOptions& options,
                                        bool in_comment, bool by_lines) {
  SplitState st;
  st.Scan.InBlockComment = in_comment;
  Lines out;
  std::string padded = text + std::string(kScanPadding, '\0');
  const char* b = padded.data();
  const char* e = b + text.size();
  Journal sink{out, b};
  int64_t number = 0;
  if (by_lines) {
    for (const char* line = b; line < e;) {
      const char* lf = static_cast<const char*>(memchr(line, '\n', e - line));
      const char* end = lf > line && lf[-1] == '\r' ? lf - 1 : lf;
      sink.LineStart(line, ++number, line - b);
      SplitLineInto(st, options, line, end, sink);
      sink.LineEnd(end);
      line = lf + 1;
    }
  } else {
    BlockMasks masks;
    masks.Build(b, e);
    SplitBlockInto(st, options, masks, e, sink, number, 0);
  }
  std::string state = std::string(st.Stakes.FormatMarker('.')) + " " +
                      std::to_string(st.Stakes.Current()) +
                      (st.Scan.InBlockComment ? " in /*" : "") +
                      (st.Scan.InLineComment ? " in //" : "");
  return {out, state};
}

// The block walk against the splitter it stands in for, line by line, event
// for event and each at the same byte: the cases that take its shortcuts (a
// comment's end found once, a line comment skipped, blank lines and CRs at
// line ends, directives) and random text of the bytes that matter, each with
// and without kept indents, from outside and from inside a block comment.
TEST(SplitBlock, SplitsAsTheLineSplitterDoes) {
  std::vector<std::string> texts = {
      "\n",
      "\r\n",
      "  \r\n\t\n",
      "a\r\r\n x \r\n",
      "void f() {\n\tint x; // }\n\treturn;\n}\n",
      "/* one\n * { two\n   three } */ {\n",
      "/*/ {\n*/*/{\n/**/}\n",
      "a /* b */ c /* d\n e */ f */ {\n",
      "x; // /* {\n{\n",
      "#if A\n{\n#else\n{\n#endif\n}\n",
      "  # ifdef X /* */ {\n#define Y }\n#\n#\r\n",
      "c = '{'; d = '}';\n'{'\n{'\n x'}'\n",
      "}}}{{{\n" + std::string(70, ' ') + "{\n" + std::string(130, '\t') + "\n",
  };
  const size_t fixed = texts.size();
  std::mt19937 rng(12);
  // The bytes that matter, and pieces that often join into every directive
  // keyword ("if" "n" "def", "el" "se", "end" "if", "if" " defined").
  const char* const kPieces[] = {
      "{",  "}",  "/", "*",  "#",  "'",   "\n", "\r",       "\t", " ", "\v",
      "\f", "x",  "i", "e",  "f",  "l",   "n",  "d",        "if", "el",
      "se", "def", "end", " defined", "# ", "#if", "#el", "#end"};
  for (int t = 0; t < 600; ++t) {
    std::string text;
    const size_t n = rng() % 300;
    for (size_t i = 0; i < n; ++i)
      text += kPieces[rng() % std::size(kPieces)];
    texts.push_back(text + "\n");
  }
  std::set<std::string> actions;  // the directive events of random text
  for (size_t i = 0; i < texts.size(); ++i)
    for (bool keep : {false, true})
      for (bool in_comment : {false, true}) {
        ProcessOptions options;
        options.KeepIndent = keep;
        const std::string& text = texts[i];
        const auto by_block = WalkBlock(text, options, in_comment, false);
        EXPECT_EQ(by_block, WalkBlock(text, options, in_comment, true))
            << text << (keep ? " (keep)" : "")
            << (in_comment ? " (in /*)" : "");
        for (const std::string& e : by_block.first)
          if (i >= fixed && e[0] == 'D') actions.insert(e.substr(0, 2));
      }
  // The random text forks, restores and merges, not just the cases.
  EXPECT_EQ(actions, (std::set<std::string>{"D0", "D1", "D2", "D3"}));
}

TEST(CountBraces, CountsEveryBraceUpToNul) {
  struct Case {
    std::string line;
    int64_t balance;
  };
  const Case cases[] = {
      {"", 0},
      {"{", 1},
      {"}", -1},
      {"/* { */ '{' \"{\" // {", 4},
      {"#define X }}", -2},
      {std::string("{{\0}}}", 6), 2},
      {std::string(1000, '{') + std::string(333, '}') + "x", 667},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::CountBraces(c.line), c.balance) << c.line;
  }
}

}  // namespace
}  // namespace nestmark

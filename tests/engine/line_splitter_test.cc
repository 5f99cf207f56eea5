// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/line_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
  Context ctx;
  EXPECT_EQ(Pieces(ctx, {"/*/ {"}), (Lines{"|/*/ ", "1:|{"}));
  EXPECT_FALSE(ctx.Scan.InBlockComment);
  Context ctx2;
  EXPECT_EQ(Pieces(ctx2, {"a /*/ b */ {"}), (Lines{"|a /*/ b */ ", "1:|{"}));
  EXPECT_FALSE(ctx2.Scan.InBlockComment);
}

TEST(SplitLine, BlockCommentRunsOverLines) {
  Context ctx;
  EXPECT_EQ(Pieces(ctx, {"/* {", " } { //", "*/ {"}),
            (Lines{"|/* {", "|} { //", "|*/ ", "1:|{"}));
  EXPECT_FALSE(ctx.Scan.InBlockComment);
  EXPECT_FALSE(ctx.Scan.InLineComment);
}

TEST(SplitLine, LineCommentEndsWithItsLine) {
  Context ctx;
  Pieces(ctx, {"x; // /* {"});
  EXPECT_TRUE(ctx.Scan.InLineComment);
  EXPECT_FALSE(ctx.Scan.InBlockComment);
  EXPECT_EQ(Pieces(ctx, {"{"}), (Lines{"|", "1:|{"}));
  EXPECT_FALSE(ctx.Scan.InLineComment);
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
  for (const Case& c : cases) {
    Context ctx;
    ctx.Options.KeepIndent = true;
    EXPECT_EQ(Pieces(ctx, {c.line}), c.pieces) << c.line;
  }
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

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/directive.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/scan.h"

namespace nestmark {
namespace {

// Every directive line of the keyword table with the action it takes.
TEST(ClassifyDirective, TakesTheFirstKeywordFound) {
  using A = DirectiveAction;
  struct Case {
    const char* line;
    A action;
  };
  const Case cases[] = {
      {"#if X", A::kFork},
      {"#if 0", A::kFork},
      {"#ifdef X", A::kFork},
      {"#ifndef X", A::kFork},
      {"#if defined(X)", A::kFork},
      {"#elif X", A::kFork},
      {"#elif defined(X)", A::kFork},
      {"#else", A::kRestore},
      {"#endif", A::kMerge},
      {"#include \"notify.h\"", A::kFork},
      {"#include <stdio.h>", A::kNone},
      {"#define X 1", A::kNone},
      {"#define verify(x) x", A::kFork},
      {"#pragma once", A::kNone},
      {"#undef X", A::kNone},
      {"#line 10", A::kNone},
      {"# if X", A::kFork},
      {"  #  else", A::kRestore},
      {"\t#ifdef Y", A::kFork},
      {"#error no else here", A::kRestore},
      {"#endif /* ifdef X */", A::kFork},
      {"#else // if defined(Y)", A::kFork},
      {"#IFDEF X", A::kNone},
      {"#Else", A::kNone},
      {"#ENDIF", A::kNone},
      {"#", A::kNone},
      {"", A::kNone},
      {"x = a # if", A::kNone},
      {"// #endif", A::kNone},
      {"/* #endif */", A::kNone},
      {"\xa0#if X", A::kNone},  // byte 160 is no whitespace
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyDirective(c.line), c.action) << c.line;
}

// Rests too short for any keyword, at the very start of their allocation:
// nothing is looked at before them.
TEST(ClassifyDirective, RestsShorterThanAKeyword) {
  for (const char* rest : {"", "i", "e", "f"}) {
    size_t n = std::char_traits<char>::length(rest);
    std::unique_ptr<char[]> buf(new char[n + kScanPadding]());
    std::copy(rest, rest + n, buf.get());
    EXPECT_EQ(ClassifyDirectiveRest({buf.get(), n}), DirectiveAction::kNone);
  }
  EXPECT_EQ(ClassifyDirectiveRest({}), DirectiveAction::kNone);
}

// A keyword cut short by the end of the rest does not count, whatever bytes
// follow it (the next line's, in a read block).
TEST(ClassifyDirective, KeywordsEndWithTheRest) {
  using A = DirectiveAction;
  struct Case {
    std::string rest;
    size_t size;
    A action;
  };
  const Case cases[] = {
      {"ifdef", 4, A::kFork},  // "ifde": "if" alone
      {"ifndef", 5, A::kFork},
      {"if defined", 9, A::kFork},
      {"x else", 5, A::kNone},
      {"x endif", 6, A::kNone},
      {"x endif", 7, A::kMerge},
      {"x else", 6, A::kRestore},
      {"endif if defined", 16, A::kFork},
      {"endif if define", 15, A::kMerge},
      {"endif if defined", 14, A::kMerge},
  };
  for (const Case& c : cases) {
    std::string padded = c.rest + std::string(kScanPadding, 'e');
    EXPECT_EQ(ClassifyDirectiveRest({padded.data(), c.size}), c.action)
        << c.rest << " " << c.size;
  }
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Why a branch is answered as it is: the cases a document's hover does
// not reach in the server's tests.
#include "engine/branch_reason.h"

#include <gtest/gtest.h>

#include <string>

namespace nestmark {
namespace {

using A = BranchActivity;

// The verdict is an input here: each case hands over an activity, and the test checks the exact
// words given for it.
TEST(BranchReason, SaysWhatDecidedTheBranch) {
  Configuration known;
  AddDefineOption(known, "F(x)=x");
  // The blank at the end is deliberate: the first case expects the option's text back verbatim,
  // blank included.
  AddDefineOption(known, "V=(1 << 3) ");
  AddUndefineOption(known, "U");
  known.Define("MOD", "1", "");  // the file's own line
  struct Case {
    std::string line;
    // `outer` is the enclosing branch's activity; when it is inactive the answer stops there, so
    // `#ifdef V` says nothing of V although V is defined.
    A activity, outer;
    int64_t taken;
    std::string why;
  };
  // Seven unknown names show the cap: six are spelt out, then "and 1 more". Directives that test
  // nothing, `#endif` and `#define`, get an empty reason.
  const Case cases[] = {
      {"#if V > 4", A::kActive, A::kActive, 0,
       "active: V=(1 << 3) by -D V=(1 << 3) "},
      {"#ifdef V", A::kInactive, A::kInactive, 0,
       "inactive: inside a branch that is ruled out"},
      {"#if F(1) && !defined U", A::kUnknown, A::kActive, 0,
       "unknown: F is a function-like macro, not read; U undefined by -U U"},
      {"#if __has_include(<x/y.h>) || Z", A::kUnknown, A::kActive, 0,
       "unknown: __has_include is not read; Z is not known"},
      {"#if 0x10 > 'a'", A::kInactive, A::kActive, 0,
       "inactive: the test is a constant"},
      {"#elif MOD", A::kUnknown, A::kActive, 0,
       "unknown: a branch above may be compiled"},
      {"#elifndef U", A::kInactive, A::kActive, 3,
       "inactive: the branch at line 3 is compiled"},
      {"#else", A::kUnknown, A::kActive, 0,
       "unknown: a branch above may be compiled"},
      {"#if A1 || A2 || A3 || A4 || A5 || A6 || A7", A::kUnknown, A::kActive, 0,
       "unknown: A1 is not known; A2 is not known; A3 is not known; A4 is not "
       "known; A5 is not known; A6 is not known; and 1 more"},
      {"#endif", A::kUnknown, A::kActive, 0, ""},
      {"#define X 1", A::kUnknown, A::kActive, 0, ""},
  };
  for (const Case& k : cases) {
    const char* b = k.line.data();
    EXPECT_EQ(BranchReason({b, b + k.line.size(), k.activity, k.outer, k.taken},
                           known),
              k.why)
        << k.line;
  }
}

TEST(BranchReason, ReadsTheKernelsTestsAsTheirSymbols) {
  Configuration known;
  // `=m` leaves CONFIG_A itself undefined and sets CONFIG_A_MODULE to 1. IS_ENABLED therefore
  // reports both symbols, while IS_BUILTIN reports CONFIG_B alone, whose being unset makes the
  // whole test false.
  AddKconfigText(known, ".config", "CONFIG_A=m\n# CONFIG_B is not set\n");
  const std::string line = "#if IS_ENABLED(CONFIG_A) && IS_BUILTIN(CONFIG_B)";
  EXPECT_EQ(BranchReason({line.data(), line.data() + line.size(), A::kInactive,
                          A::kActive, 0},
                         known),
            "inactive: CONFIG_A undefined from .config; CONFIG_A_MODULE=1 "
            "from .config; CONFIG_B undefined from .config");
}

}  // namespace
}  // namespace nestmark

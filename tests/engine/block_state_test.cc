// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/block_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/pieces.h"

namespace nestmark {
namespace {

using testing::Pieces;

std::string Marker(const BraStake& s, unsigned char c = ':') {
  return std::string(s.FormatMarker(c));
}

TEST(BraStake, NumbersBlocksInOpeningOrder) {
  BraStake s;
  EXPECT_EQ(Marker(s), "");
  s.OpenBlock();
  s.OpenBlock();
  s.CloseBlock();
  s.OpenBlock();
  EXPECT_EQ(s.Counter(), 3);
  EXPECT_EQ(s.Depth(), 2);
  EXPECT_EQ(s.Levels(), (std::vector<int64_t>{1, 3}));
  EXPECT_EQ(s.Innermost(), 3);
  EXPECT_EQ(Marker(s), "1:3:");
}

TEST(BraStake, HundredSiblingsGrowPastTwoDigits) {
  BraStake s;
  s.OpenBlock();
  std::vector<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    s.OpenBlock();
    seen.push_back(Marker(s));
    s.CloseBlock();
    EXPECT_EQ(Marker(s), "1:");
  }
  EXPECT_EQ(seen[0], "1:2:");
  EXPECT_EQ(seen[8], "1:10:");
  EXPECT_EQ(seen[98], "1:100:");
  EXPECT_EQ(seen[99], "1:101:");
}

TEST(BraStake, CloseAtOutermostLevelHidesTheNextBlock) {
  BraStake s;
  for (int i = 0; i < 9; ++i) s.OpenBlock(), s.CloseBlock();
  s.CloseBlock();
  EXPECT_EQ(s.Depth(), -1);
  EXPECT_EQ(Marker(s), "");
  s.OpenBlock();  // number 10, at level 0: never shown
  EXPECT_EQ(Marker(s), "");
  EXPECT_EQ(s.Counter(), 10);
  EXPECT_TRUE(s.Levels().empty());
  s.OpenBlock();
  EXPECT_EQ(Marker(s), "11:");
}

TEST(BraStake, EveryFurtherCloseKeepsLoweringTheDepth) {
  BraStake s;
  for (int i = 0; i < 5; ++i) s.CloseBlock();
  EXPECT_EQ(s.Depth(), -5);
  for (int i = 0; i < 5; ++i) {
    s.OpenBlock();
    EXPECT_EQ(Marker(s), "");
  }
  s.OpenBlock();
  EXPECT_EQ(Marker(s), "6:");
}

TEST(BraStake, FormatsEveryNumberInFull) {
  struct Case {
    std::vector<int64_t> levels;
    unsigned char marker;
    std::string text;
  };
  const Case cases[] = {
      {{5, 12, 7}, ':', "5:12:7:"},
      {{123456, 999999}, ':', "123456:999999:"},
      {{1234567, 3000000000}, ':', "1234567:3000000000:"},
      {{1, 2}, '.', "1.2."},
      {{1, 2},
       177,
       "1\xb1"
       "2\xb1"},
      {{1, 2}, '\n', "1\n2\n"},
  };
  for (const Case& c : cases) {
    std::string text;
    for (int64_t n : c.levels) AppendLevel(text, n, c.marker);
    EXPECT_EQ(text, c.text);
  }
  // Six-digit numbers through the state itself.
  BraStake s;
  for (int i = 1; i < 123456; ++i) s.OpenBlock(), s.CloseBlock();
  s.OpenBlock();
  for (int i = 123457; i < 999999; ++i) s.OpenBlock(), s.CloseBlock();
  s.OpenBlock();
  EXPECT_EQ(Marker(s), "123456:999999:");
  BStakes set;
  for (int i = 0; i < 999999; ++i) set.OpenBlock(), set.CloseBlock();
  set.OpenBlock();
  EXPECT_EQ(set.FormatMarker(':'), "1000000:");
}

TEST(BraStake, MarkerFollowsTheMarkerCharacterOfEachCall) {
  BraStake s;
  s.OpenBlock();
  s.OpenBlock();
  EXPECT_EQ(Marker(s, ':'), "1:2:");
  EXPECT_EQ(Marker(s, '.'), "1.2.");
  s.CloseBlock();
  s.OpenBlock();
  EXPECT_EQ(Marker(s, '.'), "1.3.");
}

TEST(BraStake, CopyContinuesTheCount) {
  BraStake s;
  s.OpenBlock(), s.OpenBlock(), s.CloseBlock(), s.OpenBlock(), s.OpenBlock();
  Marker(s);
  BraStake copy(s);
  EXPECT_EQ(copy.Counter(), s.Counter());
  EXPECT_EQ(copy.Depth(), 3);
  EXPECT_EQ(copy.Levels(), s.Levels());
  EXPECT_EQ(Marker(copy), "1:3:4:");
  copy.OpenBlock();
  s.OpenBlock();
  EXPECT_EQ(Marker(copy), "1:3:4:5:");
  EXPECT_EQ(Marker(s), "1:3:4:5:");

  BraStake below;
  below.CloseBlock();
  below = BraStake(below);
  EXPECT_EQ(below.Depth(), -1);
  EXPECT_EQ(below.Counter(), 0);
}

TEST(BraStake, CloseLeavesTheCounter) {
  BraStake s;
  s.OpenBlock();
  s.CloseBlock();
  s.OpenBlock();
  EXPECT_EQ(s.Levels(), std::vector<int64_t>{2});
}

// The kept marker text against the one built afresh, over random runs of
// every operation: shared, restored and merged states, marker changes,
// closes below level 1.
TEST(BStakes, KeptMarkerTextEqualsTheTextBuiltAfresh) {
  std::mt19937 rng(11);
  for (int run = 0; run < 200; ++run) {
    BStakes set;
    unsigned char marker = ':';
    for (int step = 0; step < 400; ++step) {
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: set.OpenBlock(); break;
        case 3:
        case 4: set.CloseBlock(); break;
        case 5: set.Fork(); break;
        case 6: rng() % 2 ? set.Restore() : set.Merge(); break;
        case 7: marker = rng() % 3 ? ':' : '.'; break;
      }
      ASSERT_EQ(set.FormatMarker(marker), set.Active().FormatMarker(marker))
          << "run " << run << ", step " << step;
    }
  }
}

// The set keeps slots far below the active one packed, each as its change
// from the slot below; against a plain stack of states, over random runs
// that fork hundreds deep and come back, with blocks open (nodes), closed
// below level 1, kept branches, and runs of opens or closes between forks
// that change many levels and the count by much at once.
TEST(BStakes, PackedSlotsComeBackAsTheyWere) {
  struct Plain {
    std::vector<BraStake> states{1};
    std::vector<std::optional<BraStake>> kept;
    void Fork() {
      states.push_back(states.back());
      if (kept.size() >= states.size()) kept[states.size() - 1].reset();
    }
    void Restore() {
      if (states.size() > 1) states.back() = states[states.size() - 2];
    }
    void Merge() {
      if (states.size() == 1) return;
      const size_t k = states.size() - 1;
      if (kept.size() > k && kept[k]) {
        states[k - 1] = *kept[k];
        kept[k].reset();
      } else {
        states[k - 1] = states.back();
      }
      states.pop_back();
    }
    void KeepRestore() {
      if (states.size() == 1) return;
      const size_t k = states.size() - 1;
      if (kept.size() <= k) kept.resize(k + 1);
      if (!kept[k]) kept[k] = states.back();
      Restore();
    }
  };
  struct Shape {
    const char* name;
    unsigned opens, closes;  // out of 10, with forks and the rest after
    unsigned run;            // opens or closes at a time: 1 to run
  };
  const Shape shapes[] = {
      {"deepening", 3, 2, 1},
      {"below level 1", 2, 3, 1},
      {"runs of braces", 3, 2, 40},
  };
  for (const Shape& shape : shapes) {
    std::mt19937 rng(5);
    size_t deepest = 0;
    for (int run = 0; run < 40; ++run) {
      BStakes set;
      Plain plain;
      // Long stretches that mostly fork, then mostly merge.
      for (int step = 0; step < 4000; ++step) {
        const bool down = (step / 1000) % 2 == 0;
        const unsigned r = rng() % 10;
        const unsigned times = 1 + static_cast<unsigned>(rng() % shape.run);
        if (r < shape.opens) {
          for (unsigned t = 0; t < times; ++t) {
            set.OpenBlock();
            plain.states.back().OpenBlock();
          }
        } else if (r < shape.opens + shape.closes) {
          for (unsigned t = 0; t < times; ++t) {
            set.CloseBlock();
            plain.states.back().CloseBlock();
          }
        } else if (r < (down ? 8u : 6u)) {
          set.Fork();
          plain.Fork();
        } else if (r < 9) {
          set.Merge();
          plain.Merge();
        } else if (rng() % 2) {
          set.Restore();
          plain.Restore();
        } else {
          set.KeepRestore();
          plain.KeepRestore();
        }
        const BraStake& want = plain.states.back();
        ASSERT_EQ(set.Current(), static_cast<int64_t>(plain.states.size()) - 1)
            << shape.name << ", run " << run << ", step " << step;
        ASSERT_EQ(set.Active().Counter(), want.Counter())
            << shape.name << ", step " << step;
        ASSERT_EQ(set.Active().Depth(), want.Depth())
            << shape.name << ", step " << step;
        ASSERT_EQ(set.FormatMarker(':'), want.FormatMarker(':'))
            << shape.name << ", step " << step;
        deepest = std::max(deepest, plain.states.size());
      }
      if (run % 2) set.Reset();  // with slots packed, and without
    }
    EXPECT_GT(deepest, 200u) << shape.name;  // far past what is kept unpacked
  }
}

// An #elif chain of "} else {" inside a function, far past the slots kept
// unpacked, then each branch below restored by an #else and merged by an
// #endif: every slot comes back with its count and its level.
TEST(BStakes, ChainInsideAFunctionComesBackSlotBySlot) {
  constexpr int kChain = 300;
  std::vector<std::string> lines = {"void f() {", "#if A"};
  for (int i = 0; i < kChain; ++i) {
    lines.push_back("#elif B");
    lines.push_back("} else {");
  }
  std::vector<std::string> want;
  for (int j = kChain; j >= 1; --j) {
    lines.insert(lines.end(), {"#else", "{", "}", "#endif"});
    want.push_back(std::to_string(j) + ":" + std::to_string(j + 1) + ":|{");
  }
  SplitState st;
  const std::vector<std::string> pieces = Pieces(st, lines);
  // The blocks opened two levels deep: those of the unwinding alone.
  std::vector<std::string> got;
  for (const std::string& p : pieces)
    if (p.ends_with("|{") && p.find(':') != p.rfind(':')) got.push_back(p);
  EXPECT_EQ(got, want);
  EXPECT_EQ(st.Stakes.Current(), 1);
}

// The slot in use after each line.
TEST(BStakes, TracksTheActiveSlot) {
  struct Case {
    std::vector<std::string> lines;
    std::vector<int64_t> current;
  };
  const Case cases[] = {
      // An include guard.
      {{"#ifndef HEADER_H", "#define HEADER_H", "#include <stdio.h>",
        "#pragma once", "#undef X", "#line 10", "#endif"},
       {1, 1, 1, 1, 1, 1, 0}},
      // Names that hold "if" fork; each #endif merges one back.
      {{"#include \"notify.h\"", "#define verify(x) x", "#endif", "#endif"},
       {1, 2, 1, 0}},
      // A comment that names a conditional keeps the conditional open.
      {{"#ifdef A", "#endif /* ifdef A */", "#endif"}, {1, 2, 1}},
      // An #elif chain keeps one slot more for each #elif.
      {{"#if A", "#elif B", "#elif defined(C)", "#else", "#endif"},
       {1, 2, 3, 3, 2}},
      // Nothing to restore or merge outside any conditional.
      {{"#else", "#endif", "#endif", "#if X"}, {0, 0, 0, 1}},
      // Beyond four slots the set grows.
      {{"#if 1", "#if 2", "#if 3", "#if 4", "#if 5", "#if 6", "#endif"},
       {1, 2, 3, 4, 5, 6, 5}},
  };
  for (const Case& c : cases) {
    BStakes set;
    for (size_t i = 0; i < c.lines.size(); ++i) {
      set.TrackDirective(c.lines[i]);
      EXPECT_EQ(set.Current(), c.current[i]) << c.lines[i];
    }
  }
}

TEST(BStakes, DirectiveTrackingStopsAtNul) {
  BStakes set;
  set.TrackDirective(std::string_view("#x\0if", 5));
  EXPECT_EQ(set.Current(), 0);
}

// Marker scenarios through whole lines.
TEST(BStakes, AlternativeFunctionHeadsShareOneBody) {
  EXPECT_EQ(
      Pieces({"#ifdef WIN32", "int f(HWND h) {", "#else", "int f(int h) {",
              "#endif", "  body();", "}", "void g() {", "}"}),
      (std::vector<std::string>{"|#ifdef WIN32", "|int f(HWND h) ", "1:|{",
                                "|#else", "|int f(int h) ", "1:|{", "1:|#endif",
                                "1:|body();", "1:|", "|}", "|void g() ", "2:|{",
                                "2:|", "|}"}));
}

TEST(BStakes, TheLastBranchCarriesItsCountOut) {
  EXPECT_EQ(Pieces({"void f() {", "#if A", "{ }", "{ }", "#else", "{ }",
                    "#endif", "{ }", "}"}),
            (std::vector<std::string>{
                "|void f() ", "1:|{", "1:|#if A", "1:|", "1:2:|{ ", "1:|}",
                "1:|", "1:3:|{ ", "1:|}", "1:|#else", "1:|", "1:2:|{ ", "1:|}",
                "1:|#endif", "1:|", "1:3:|{ ", "1:|}", "1:|", "|}"}));
}

TEST(BStakes, NestedConditionalsCarryTheInnermostBranchOut) {
  SplitState st;
  std::vector<std::string> p =
      Pieces(st, {"#if X", "{", "#if defined(Y)", "{", "#ifdef Z", "{", "#else",
                  "{", "{", "#endif", "#endif", "#endif"});
  EXPECT_EQ(p, (std::vector<std::string>{
                   "|#if X", "|", "1:|{", "1:|#if defined(Y)", "1:|", "1:2:|{",
                   "1:2:|#ifdef Z", "1:2:|", "1:2:3:|{", "1:2:|#else", "1:2:|",
                   "1:2:3:|{", "1:2:3:|", "1:2:3:4:|{", "1:2:3:4:|#endif",
                   "1:2:3:4:|#endif", "1:2:3:4:|#endif"}));
  EXPECT_EQ(st.Stakes.Current(), 0);
}

TEST(BStakes, ElifChainForksEveryTime) {
  SplitState st;
  std::vector<std::string> p =
      Pieces(st, {"#if A", "a() {", "#elif B", "b() {", "#elif defined(C)",
                  "c() {", "#else", "d() {", "#endif"});
  EXPECT_EQ(p, (std::vector<std::string>{
                   "|#if A", "|a() ", "1:|{", "1:|#elif B", "1:|b() ", "1:2:|{",
                   "1:2:|#elif defined(C)", "1:2:|c() ", "1:2:3:|{",
                   "1:2:|#else", "1:2:|d() ", "1:2:3:|{", "1:2:3:|#endif"}));
  EXPECT_EQ(st.Stakes.Current(), 2);
}

// Branches share the state they start from until they change it: no branch
// may see another's blocks.
TEST(BStakes, EveryBranchStartsFromTheStateAtTheFork) {
  EXPECT_EQ(Pieces({"{", "#if A", "{", "#else", "{", "{", "#else", "{",
                    "#endif", "#if B", "#endif", "}"}),
            (std::vector<std::string>{
                "|", "1:|{", "1:|#if A", "1:|", "1:2:|{", "1:|#else", "1:|",
                "1:2:|{", "1:2:|", "1:2:3:|{", "1:|#else", "1:|", "1:2:|{",
                "1:2:|#endif", "1:2:|#if B", "1:2:|#endif", "1:2:|", "1:|}"}));
}

TEST(BStakes, ElseNamingAConditionalNestsItsBranch) {
  EXPECT_EQ(
      Pieces({"#if X", "{", "#else // if defined(Y)", "{"}),
      (std::vector<std::string>{"|#if X", "|", "1:|{",
                                "1:|#else // if defined(Y)", "1:|", "1:2:|{"}));
}

TEST(BStakes, DirectivesActInsideCommentsButCommentedDirectivesDoNot) {
  SplitState st;
  Pieces(st, {"/*", "#if 0", "*/"});
  EXPECT_EQ(st.Stakes.Current(), 1);
  Pieces(st, {"// #endif", "/* #endif */"});
  EXPECT_EQ(st.Stakes.Current(), 1);
}

}  // namespace
}  // namespace nestmark

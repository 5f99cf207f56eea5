// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/structure.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/byte_source.h"
#include "engine/diagnostics.h"
#include "engine/run.h"
#include "support/memory_listing.h"

namespace nestmark {
namespace {

using namespace std::string_literals;

// What the recorder made of every line, as a sink placed after it reads
// it: "slot.ordinal directive marker@offset|marker@offset|..." with F, R or
// M for a directive.
struct Collect : QuietSink {
  explicit Collect(const StructureRecorder& r) : rec(r) {}
  const StructureRecorder& rec;
  std::vector<std::string> lines;
  std::vector<std::string> tails;  // what a NUL cut off, per line
  std::string pieces;              // of the line being split
  std::string dropped;             // for the line that comes next
  void Dropped(const char* b, const char* e) { dropped.append(b, e); }
  void Piece(std::string_view marker, const char*, const char*) {
    pieces += (pieces.empty() ? " " : "|") + std::string(marker) + "@" +
              std::to_string(rec.line().offset);
  }
  void LineEnd(const char*) {
    const StructureLine& l = rec.line();
    std::string s = std::to_string(l.slot) + "." + std::to_string(l.ordinal);
    s += l.directive == DirectiveAction::kFork      ? " F"
         : l.directive == DirectiveAction::kRestore ? " R"
         : l.directive == DirectiveAction::kMerge   ? " M"
                                                    : "";
    lines.push_back(s + std::exchange(pieces, {}));
    tails.push_back(std::exchange(dropped, {}));
  }
};

// The listing with the watch, the recorder and a sink after it looking on,
// as the views have them.
struct Viewed {
  StructureWatch watch;
  StructureRecorder rec;
  Collect lines{rec};
  std::string listing;
};

void View(const std::string& text, Viewed& v,
          const ProcessOptions& options = {}) {
  Context ctx(options);
  v.listing = testing::ListInMemory(ctx, text, "v.c", v.watch, v.rec, v.lines);
}

// "open-last/closed fold_end" for every block, in the order opened.
std::vector<std::string> Blocks(const StructureRecorder& rec) {
  std::vector<std::string> out;
  for (const StructureBlock& b : rec.blocks)
    out.push_back(std::to_string(b.open_line) + "-" +
                  std::to_string(b.last_line) + "/" +
                  std::to_string(b.closed_line) + " " +
                  std::to_string(b.FoldEnd()) + " d" + std::to_string(b.depth));
  return out;
}

TEST(StructureRecorder, FollowsBlocksThroughEveryBranch) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> blocks;
  };
  const Case cases[] = {
      // The #ifdef head's block ends where #else throws its state away;
      // the body belongs to the #else head's block.
      {"alternative heads",
       "#ifdef A\nint f(a) {\n#else\nint f(b) {\n#endif\n  x;\n}\n",
       {"2-2/0 2 d1", "4-7/7 6 d1"}},
      // Closed in one branch, still open in the other until the end.
      {"closed in one branch only",
       "f() {\n#if X\n}\ng() {\n#else\n#endif\n}\n",
       {"1-7/7 6 d1", "4-4/0 4 d1"}},
      {"nested, and one line opening and closing",
       "a {\n b { c; }\n d {\n }\n}\n",
       {"1-5/5 4 d1", "2-2/2 2 d2", "3-4/4 3 d2"}},
      {"left open at the end", "a {\n b;\n", {"1-3/0 3 d1"}},
      // Numbers opened below the outermost level are no blocks.
      {"closes with no open block", "}\n{\n}\n{\n}\n", {}},
      {"} else { keeps its own fold",
       "if (a) {\n x;\n} else {\n y;\n}\n",
       {"1-3/3 2 d1", "3-5/5 4 d1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewed v;
    View(c.text, v);
    EXPECT_EQ(Blocks(v.rec), c.blocks);
  }
}

// Columns count the line's bytes from 1, a tab as one, whether or not the
// indent is kept; a block that no brace closed has none.
TEST(StructureRecorder, KeepsTheColumnsOfEveryBlocksBraces) {
  const std::string text = "if (a) {\n\tx {\n\t}\n} else {\n  y;\n{\n";
  ProcessOptions keep;
  keep.KeepIndent = true;
  for (const ProcessOptions& options : {ProcessOptions{}, keep}) {
    Viewed v;
    View(text, v, options);
    std::vector<std::string> got;
    for (const StructureBlock& b : v.rec.blocks)
      got.push_back(std::to_string(b.open_line) + ":" +
                    std::to_string(b.open_column) + "-" +
                    std::to_string(b.closed_line) + ":" +
                    std::to_string(b.closed_column));
    EXPECT_EQ(got, (std::vector<std::string>{"1:8-4:1", "2:4-3:2", "4:8-0:0",
                                             "6:1-0:0"}));
  }
}

// Every fork with its directive lines, whether it merged, and the branch it
// began in; every block with the branch it opened in ("conditional.branch",
// -1 outside every conditional).
TEST(StructureRecorder, RecordsEveryConditionalAndTheBranchOfEveryBlock) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> conditionals;  // "lines merged in c.b"
    std::vector<std::string> blocks;        // "line:column in c.b"
  };
  const Case cases[] = {
      // Alternative heads: the same column, one branch each.
      {"#ifdef and #else",
       "#ifdef A\n{\n#else\n{\n#endif\n}\n",
       {"1,3,5 M in -1.0"},
       {"2:1 in 0.0", "4:1 in 0.1"}},
      // #elif forks once more inside the #if's first branch; the first
      // #endif merges it, the second the #if.
      {"an #elif chain",
       "#if A\nint f(a) {\n#elif B\n#else\n#endif\n}\n#endif\n",
       {"1,7 M in -1.0", "3,4,5 M in 0.0"},
       {"2:10 in 0.0"}},
      {"nested in a later branch, the outer left open",
       "#if A\n#else\n#if B\n  {\n#endif\n",
       {"1,2 in -1.0", "3,5 M in 0.1"},
       {"4:3 in 1.0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewed v;
    View(c.text, v);
    std::vector<std::string> conditionals, blocks;
    for (const StructureConditional& k : v.rec.conditionals) {
      std::string s;
      for (int64_t line : k.lines)
        s += (s.empty() ? "" : ",") + std::to_string(line);
      conditionals.push_back(s + (k.merged ? " M" : "") + " in " +
                             std::to_string(k.conditional) + "." +
                             std::to_string(k.branch));
    }
    for (const StructureBlock& b : v.rec.blocks)
      blocks.push_back(std::to_string(b.open_line) + ":" +
                       std::to_string(b.open_column) + " in " +
                       std::to_string(b.conditional) + "." +
                       std::to_string(b.branch));
    EXPECT_EQ(conditionals, c.conditionals);
    EXPECT_EQ(blocks, c.blocks);
  }
}

TEST(StructureRecorder, TellsEachLinesBranchAndDirective) {
  Viewed v;
  View("#if A\nint f(a) {\n#elif B\n#else\n#endif\n}\n#endif\n", v);
  // #elif forks once more; #else restores the #elif's slot; the first
  // #endif merges that slot, the second the #if's.
  EXPECT_EQ(v.lines.lines,
            (std::vector<std::string>{"1.0 F @0", "1.0 @0|1:@9", "2.0 F 1:@0",
                                      "2.1 R 1:@0", "1.0 M 1:@0", "1.0 1:@0|@0",
                                      "0.0 M @0", "0.0 @0"}));
}

TEST(StructureRecorder, ListsTheSameBytesAsTheListingItself) {
  struct Case {
    const char* name;
    std::string text;
    ProcessOptions options;
  };
  ProcessOptions keep;
  keep.KeepIndent = true;
  keep.SpaceCount = 2;
  keep.MarkerChar = '\n';
  const Case cases[] = {
      {"code", "int f() {\n\tif (x) { y(); }\r\n}\n", {}},
      {"comments and literals", "a /* { */ '{' // }\n} { \"{\" }\n", {}},
      {"NUL, CR and Ctrl-Z", "a{\0}b\n\r{\r\r\n}\x1a}"s, {}},
      {"kept indent, spaces, LF marker", "  x {\n\t{\n", keep},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Viewed v;
    View(c.text, v, c.options);
    EXPECT_EQ(v.listing, testing::ListInMemory(c.text, "v.c", c.options));
  }
}

// What a NUL cuts off reaches the sinks whole, before the line it belongs
// to, however many reads it spans, without the CR of a CR LF.
TEST(StructureRecorder, HandsOnWhatANulCutsOff) {
  Viewed v;
  View(std::string("a{\0b}c\nd\n", 9), v);
  EXPECT_EQ(v.lines.tails,
            (std::vector<std::string>{std::string("\0b}c", 4), "", ""}));
  EXPECT_EQ(v.lines.lines[0], "0.0 @0|1:@1");

  Viewed w;
  const std::string rest = "\0"s + std::string(600 * 1024, '{');
  View("a" + rest + "\r\nb\0c\r\r\n"s, w);
  ASSERT_EQ(w.lines.tails.size(), 3u);
  EXPECT_TRUE(w.lines.tails[0] == rest);
  EXPECT_EQ(w.lines.tails[1], "\0c\r"s);  // only the CR of CR LF goes
  EXPECT_EQ(w.rec.blocks.size(), 0u);
}

TEST(StructureRecorder, ProfilesTheDepthAlongTheFile) {
  Viewed v;
  std::string text = "a {\n";
  for (int i = 0; i < 100; ++i) text += " x;\n";
  text += "}\n{{{\n}}}\n";
  View(text, v);
  EXPECT_EQ(v.rec.deepest, 3);
  ASSERT_EQ(v.rec.profile.size(), StructureRecorder::kProfileBuckets);
  EXPECT_EQ(v.rec.profile.front(), 1);
  EXPECT_EQ(v.rec.profile.back(), 3);
}

// What the stream says of every line and directive: "number=offset" for
// each line, and "kind condition activity" for each directive, under the
// rules given.
struct Told : QuietSink {
  std::vector<std::string> lines, directives;
  void LineStart(const char*, int64_t number, int64_t offset) {
    lines.push_back(std::to_string(number) + "=" + std::to_string(offset));
  }
  void Directive(const DirectiveLine& d) {
    static const char* const kKinds[] = {"if",   "ifdef", "ifndef", "elif",
                                         "else", "endif", "other"};
    static const char* const kActivity[] = {"?", "on", "off"};
    directives.push_back(std::string(kKinds[static_cast<int>(d.kind())]) +
                         " [" + std::string(d.condition()) + "] " +
                         kActivity[static_cast<int>(d.activity())]);
  }
};

Told Tell(const std::string& text, Rules rules) {
  Context ctx;
  Told told;
  MemorySource src(text);
  ctx.List(src, "t.c", told, rules);
  return told;
}

TEST(EventStream, TellsEachDirectiveItsNameConditionAndActivity) {
  const struct {
    const char* line;
    const char* told;
  } cases[] = {
      {"#if 0", "if [0] off"},
      {"  # /* c */ if 0 // off", "if [0 // off] off"},
      {"#if 00", "if [00] ?"},
      {"#if 0 || X", "if [0 || X] ?"},
      {"#elif 0 /* c */", "elif [0 /* c */] off"},
      {"#elifdef X", "elif [X] ?"},
      {"#ifdef X", "ifdef [X] ?"},
      {"#ifndef X_H", "ifndef [X_H] ?"},
      {"#else /* X */", "else [] ?"},
      {"#endif", "endif [] ?"},
      {"#define X 0", "other [X 0] ?"},
      {"#", "other [] ?"},
  };
  // Both rules name a directive alike, whatever each makes of it.
  for (Rules rules : {Rules::kListing, Rules::kC})
    for (const auto& c : cases)
      EXPECT_EQ(Tell(std::string(c.line) + "\n", rules).directives,
                std::vector<std::string>{c.told})
          << c.line << " under " << static_cast<int>(rules);
}

// Numbers from 1 and byte offsets in the source, whatever a line holds: a
// CR LF, a NUL and what it cuts off, a line longer than a read.
TEST(EventStream, TellsEachLineItsNumberAndOffset) {
  const std::string long_line(700 * 1024, 'x');
  const std::string text = "a\r\n\nb\0cut}\n"s + long_line + "\n{\n}";
  const std::vector<std::string> want = {
      "1=0", "2=3", "3=4", "4=11", std::to_string(5) + "=" +
                                       std::to_string(12 + long_line.size()),
      "6=" + std::to_string(14 + long_line.size())};
  for (Rules rules : {Rules::kListing, Rules::kC})
    EXPECT_EQ(Tell(text, rules).lines, want) << static_cast<int>(rules);
}

// The recorder keeps what the views would otherwise work out again: each
// block's number, each branch's activity, each comment's extent.
TEST(StructureRecorder, KeepsNumbersActivityAndCommentExtents) {
  const std::string text =
      "#if 0\n{\n#elif A\n{ /* a */ }\n#else\n#endif\n"
      "/* one\n two */ x; /**/ /* open\n";
  for (Rules rules : {Rules::kListing, Rules::kC}) {
    SCOPED_TRACE(static_cast<int>(rules));
    Context ctx;
    StructureRecorder rec(true);
    MemorySource src(text);
    ctx.List(src, "r.c", rec, rules);
    std::vector<std::string> activity, comments, numbers;
    for (const StructureConditional& k : rec.conditionals) {
      std::string s;
      for (BranchActivity a : k.activity)
        s += a == BranchActivity::kInactive ? "off " : "? ";
      activity.push_back(s);
    }
    for (const StructureComment& c : rec.comments)
      comments.push_back(text.substr(static_cast<size_t>(c.begin),
                                     static_cast<size_t>(c.end - c.begin)) +
                         (c.closed ? "*/" : "|"));
    for (const StructureBlock& b : rec.blocks)
      numbers.push_back(std::to_string(b.number));
    // Open at the end: up to the end of the text.
    EXPECT_EQ(comments, (std::vector<std::string>{"/* a */", "/* one\n two */",
                                                  "/**/", "/* open\n|"}));
    // #if 0 text is no C: its brace is not there.
    if (rules == Rules::kC) {
      EXPECT_EQ(activity, (std::vector<std::string>{"off ? ? "}));
      EXPECT_EQ(numbers, (std::vector<std::string>{"1"}));
    } else {
      // Every #elif forks a conditional of its own.
      EXPECT_EQ(activity, (std::vector<std::string>{"off ", "? ? "}));
      EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2"}));
    }
  }
}

// A recorder that gives up its blocks hands on each block the one that
// keeps them all has, in the same order, as soon as nothing can change it:
// under both rules, through forks, restores, kept branches, merges, extra
// closes and blocks left open, and past the branch states packed away.
TEST(StructureRecorder, GivesUpEveryBlockAsSoonAsItIsFinal) {
  struct Given final : StructureRecorder::BlockSink {
    const StructureRecorder* rec = nullptr;
    std::vector<StructureBlock> blocks;
    std::vector<int64_t> at_line;  // the line being read when each came
    void Block(const StructureBlock& b) override {
      blocks.push_back(b);
      at_line.push_back(rec->line().number);
    }
  };
  std::string deep_forks;
  for (int i = 0; i < 150; ++i) deep_forks += "#if A\n{\n";
  deep_forks += "}\n#else\n}\n";
  for (int i = 0; i < 150; ++i) deep_forks += "#endif\n}\n";
  const std::pair<const char*, std::string> cases[] = {
      {"alternative heads",
       "#ifdef A\nint f(a) {\n#else\nint f(b) {\n#endif\n  x;\n}\n"},
      {"closed in one branch only",
       "f() {\n#if X\n}\ng() {\n#else\n#endif\n}\n"},
      {"closed in every branch", "a {\n#if X\n}\n#elif Y\n}\n#else\n}\n#endif\n"},
      {"opened in a branch, closed after", "#if A\nb {\n#endif\n}\nc {}\n"},
      {"nested conditionals",
       "a {\n#if X\n b {\n#if Y\n }\n#else\n c {\n#endif\n#else\n d {\n"
       "#endif\n }\n}\ne {}\n"},
      {"extra closes and left open", "}\n{\n}\n}\n{ {\n x;\n"},
      {"stray #else and #endif", "#else\n{\n#endif\n}\n#endif\n{\n"},
      {"forks packed away", deep_forks},
  };
  for (const Rules rules : {Rules::kC, Rules::kListing}) {
    for (const auto& [name, text] : cases) {
      SCOPED_TRACE(std::string(name) +
                   (rules == Rules::kC ? " (C)" : " (listing)"));
      Context ctx{ProcessOptions{}};
      StructureRecorder all;
      MemorySource whole(text);
      ctx.List(whole, "v.c", all, rules);
      Given given;
      StructureRecorder streaming;
      given.rec = &streaming;
      streaming.GiveBlocksTo(&given);
      MemorySource again(text);
      ctx.List(again, "v.c", streaming, rules);

      ASSERT_EQ(given.blocks.size(), all.blocks.size());
      for (size_t i = 0; i < all.blocks.size(); ++i) {
        SCOPED_TRACE(i);
        const StructureBlock& a = all.blocks[i];
        const StructureBlock& b = given.blocks[i];
        EXPECT_EQ(std::tuple(a.open_line, a.open_column, a.closed_line,
                             a.closed_column, a.parent, a.depth,
                             a.conditional, a.branch, a.number),
                  std::tuple(b.open_line, b.open_column, b.closed_line,
                             b.closed_column, b.parent, b.depth,
                             b.conditional, b.branch, b.number));
      }
      EXPECT_TRUE(streaming.blocks.empty());
      EXPECT_TRUE(streaming.piece_blocks.empty());
      EXPECT_EQ(streaming.BlockCount(), all.BlockCount());
      EXPECT_EQ(streaming.SourceLines(), all.SourceLines());
      EXPECT_EQ(streaming.deepest, all.deepest);
      ASSERT_EQ(streaming.conditionals.size(), all.conditionals.size());
      for (size_t i = 0; i < all.conditionals.size(); ++i)
        EXPECT_EQ(streaming.conditionals[i].lines, all.conditionals[i].lines);
    }
  }

  // Blocks that end where they open go at once, not with the file.
  Context ctx{ProcessOptions{}};
  Given given;
  StructureRecorder rec;
  given.rec = &rec;
  rec.GiveBlocksTo(&given);
  std::string text = "#if A\n{\n#endif\n}\n";
  for (int i = 0; i < 1000; ++i) text += "{}\n";
  MemorySource src(text);
  ctx.List(src, "v.c", rec, Rules::kC);
  ASSERT_EQ(given.blocks.size(), 1001u);
  for (size_t i = 1; i < given.at_line.size(); ++i)
    ASSERT_LE(given.at_line[i], given.blocks[i].open_line + 1) << i;
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/html_view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/files.h"

namespace nestmark {
namespace {

using namespace std::string_literals;
using testing::TempDir;
using testing::WriteFile;

// What the view made of every line, as text: "slot.ordinal directive
// marker|marker|..." with F, R or M for a directive.
struct Collect {
  std::vector<std::string> lines;
  std::vector<std::string> tails;  // the bytes after a NUL, per line
  std::vector<bool> tails_cut;
  std::string pieces;  // of the line being split
  void Piece(const ViewLine&, std::string_view marker, size_t offset) {
    pieces += (pieces.empty() ? " " : "|") + std::string(marker) + "@" +
              std::to_string(offset);
  }
  void EndLine(const ViewLine& l) {
    std::string s = std::to_string(l.slot) + "." + std::to_string(l.ordinal);
    s += l.directive == BStakes::Action::kFork      ? " F"
         : l.directive == BStakes::Action::kRestore ? " R"
         : l.directive == BStakes::Action::kMerge   ? " M"
                                                    : "";
    lines.push_back(s + pieces);
    pieces.clear();
    tails.emplace_back(l.dropped);
    tails_cut.push_back(l.dropped_cut);
  }
};

struct Viewed {
  Collect lines;
  ViewRecorder rec;
  StructureWatch watch;
  std::string listing;
};

void View(const std::string& text, Viewed& v,
          const ProcessOptions& options = {}) {
  TempDir dir;
  std::string src = dir.Path("v.c");
  WriteFile(src, text);
  Context ctx;
  ctx.Options = options;
  int fd = open(src.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::string buffer;
  ListingWriter out(-1, FlushMode::kMemory, ctx.Options, buffer);
  EXPECT_EQ(ListForView(ctx, fd, "v.c", &out, v.watch, v.rec, v.lines), 0);
  close(fd);
  v.listing.assign(out.bytes());
}

// "open-last/closed fold_end" for every block, in the order opened.
std::vector<std::string> Blocks(const ViewRecorder& rec) {
  std::vector<std::string> out;
  for (const ViewBlock& b : rec.blocks)
    out.push_back(std::to_string(b.open_line) + "-" +
                  std::to_string(b.last_line) + "/" +
                  std::to_string(b.closed_line) + " " +
                  std::to_string(b.FoldEnd()) + " d" + std::to_string(b.depth));
  return out;
}

TEST(ViewRecorder, FollowsBlocksThroughEveryBranch) {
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

TEST(ViewRecorder, TellsEachLinesBranchAndDirective) {
  Viewed v;
  View("#if A\nint f(a) {\n#elif B\n#else\n#endif\n}\n#endif\n", v);
  // #elif forks once more; #else restores the #elif's slot; the first
  // #endif merges that slot, the second the #if's.
  EXPECT_EQ(v.lines.lines,
            (std::vector<std::string>{"1.0 F @0", "1.0 @0|1:@9", "2.0 F 1:@0",
                                      "2.1 R 1:@0", "1.0 M 1:@0", "1.0 1:@0|@0",
                                      "0.0 M @0", "0.0 @0"}));
}

TEST(ViewRecorder, ListsTheSameBytesAsTheListingItself) {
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
    TempDir dir;
    WriteFile(dir.Path("v.c"), c.text);
    Context ctx;
    ctx.Options = c.options;
    std::string buffer;
    ListingWriter out(-1, FlushMode::kMemory, ctx.Options, buffer);
    int fd = open(dir.Path("v.c").c_str(), O_RDONLY);
    WriteListing(ctx, fd, "v.c", out);
    close(fd);
    EXPECT_EQ(v.listing, std::string(out.bytes()));
  }
}

TEST(ViewRecorder, KeepsWhatANulCutsOff) {
  Viewed v;
  View(std::string("a{\0b}c\nd\n", 9), v);
  EXPECT_EQ(v.lines.tails,
            (std::vector<std::string>{std::string("\0b}c", 4), "", ""}));
  EXPECT_EQ(v.lines.lines[0], "0.0 @0|1:@1");

  // A rest longer than a read block: its start is kept, and the cut said.
  Viewed w;
  View("a\0"s + std::string(600 * 1024, '{') + "\r\nb\0c\r\r\n"s, w);
  ASSERT_EQ(w.lines.tails.size(), 3u);
  EXPECT_EQ(w.lines.tails[0], "\0"s + std::string(4095, '{'));
  EXPECT_EQ(w.lines.tails_cut, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(w.lines.tails[1], "\0c\r"s);  // only the CR of CR LF goes
  EXPECT_EQ(w.rec.blocks.size(), 0u);
}

TEST(ViewRecorder, ProfilesTheDepthAlongTheFile) {
  Viewed v;
  std::string text = "a {\n";
  for (int i = 0; i < 100; ++i) text += " x;\n";
  text += "}\n{{{\n}}}\n";
  View(text, v);
  EXPECT_EQ(v.rec.deepest, 3);
  ASSERT_EQ(v.rec.profile.size(), ViewRecorder::kProfileBuckets);
  EXPECT_EQ(v.rec.profile.front(), 1);
  EXPECT_EQ(v.rec.profile.back(), 3);
}

}  // namespace
}  // namespace nestmark

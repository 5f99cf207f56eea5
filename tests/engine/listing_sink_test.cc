// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Line numbers in the listing: where they go, and that taking them away
// gives back the listing without them. A listing stopped for its size.
#include "engine/listing_sink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/byte_source.h"
#include "engine/context.h"
#include "engine/listing_writer.h"
#include "support/memory_listing.h"

namespace nestmark {
namespace {

using testing::ListInMemory;

ProcessOptions Numbered(ProcessOptions o = {}) {
  o.LineNumbers = true;
  return o;
}

// The body lines of a listing with LF line ends: those between the five
// header lines and the four trailer lines.
std::vector<std::string> Body(const std::string& listing) {
  std::vector<std::string> lines;
  for (size_t from = 0; from < listing.size();) {
    size_t lf = listing.find('\n', from);
    lines.push_back(listing.substr(from, lf - from));
    from = lf + 1;
  }
  return std::vector<std::string>(lines.begin() + 5, lines.end() - 4);
}

TEST(LineNumbers, StartEveryPieceWithItsSourceLine) {
  ProcessOptions lf;
  lf.LineEnds = ProcessOptions::LineEnd::kLf;
  ProcessOptions spaced = lf;
  spaced.SpaceCount = 2;
  struct Case {
    const char* source;
    ProcessOptions options;
    std::vector<std::string> body;
  };
  const std::vector<Case> cases = {
      {"int f() { if (x) {\n  y; } }\n",
       lf,
       {"1\tint f() ", "1+\t1:{ if (x) ", "1+\t1:2:{", "2\t1:2:y; ", "2+\t1:} ",
        "2+\t}", "3\t"}},
      // A comment's brace cuts nothing; a directive line is a line.
      {"/* { */\n#if A\n{\n#endif",
       lf,
       {"1\t/* { */", "2\t#if A", "3\t", "3+\t1:{", "4\t1:#endif"}},
      {"{\n}", spaced, {"1\t  ", "1+\t1:  {", "2\t1:  ", "2+\t  }"}},
      {"", lf, {"1\t"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Body(ListInMemory(c.source, "s.c", Numbered(c.options))), c.body)
        << c.source;
}

// Header and trailer are untouched, the line end follows the number as it
// follows any text, and a marker holding LF keeps the number only on its
// first line.
TEST(LineNumbers, TheRestOfTheListingStaysAsItWas) {
  ProcessOptions lf_marker;
  lf_marker.MarkerChar = '\n';
  const std::string numbered =
      ListInMemory("{\r\n}\r\n", "s.c", Numbered(lf_marker));
  const std::string plain = ListInMemory("{\r\n}\r\n", "s.c", lf_marker);
  const std::string head = plain.substr(0, plain.find("\r\n\r\n") + 4);
  EXPECT_EQ(numbered.substr(0, head.size()), head);
  EXPECT_EQ(numbered.substr(head.size()),
            "1\t\r\n1+\t1\r\n{\r\n2\t1\r\n\r\n2+\t}\r\n3\t\r\n"
            "\r\n\r\n###########\r\n0###########END OF FILE  s.c\r\n");
}

// Under either rule set and any options, dropping the numbers gives the
// listing without them, and the first pieces count the source lines.
TEST(LineNumbers, TakenAwayGiveTheListingBack) {
  const std::string source =
      "#ifdef A\nint f() {\n#else\nint f(int x) {\n#endif\n"
      "  const char *s = \"}{\"; /* { */ if (c == '{') {\n"
      "\t\tg(); } }\r\n// }\n{{{{{{{{{{{{{{{{{{\n#define X \\\n  { \\\n }\n";
  for (Rules rules : {Rules::kListing, Rules::kC}) {
    for (bool keep : {false, true}) {
      ProcessOptions o;
      o.LineEnds = ProcessOptions::LineEnd::kLf;
      o.ListingRules = rules;
      o.KeepIndent = keep;
      o.SpaceCount = keep ? 1 : 0;
      Context plain_ctx(o), numbered_ctx(Numbered(o));
      const std::string plain = ListInMemory(plain_ctx, source, "s.c");
      const std::string numbered = ListInMemory(numbered_ctx, source, "s.c");
      std::vector<std::string> body = Body(numbered), stripped;
      int line = 0;
      for (const std::string& l : body) {
        const size_t tab = l.find('\t');
        ASSERT_NE(tab, std::string::npos) << l;
        const std::string number = l.substr(0, tab);
        if (number.back() == '+') {
          EXPECT_EQ(number, std::to_string(line) + "+");
        } else {
          EXPECT_EQ(number, std::to_string(++line));
        }
        stripped.push_back(l.substr(tab + 1));
      }
      EXPECT_EQ(line, 13);  // the twelve lines and the one after the last LF
      EXPECT_EQ(stripped, Body(plain));
    }
  }
}

// A listing stops once its markers pass both the limit and 1024 times the
// source read: braces on one line do, a long file of shallow lines that
// passes the limit does not. A stopped listing has no trailer.
TEST(ListingStop, PastTheLimitAndTheRatioAlone) {
  struct Case {
    std::string source;
    uint64_t limit;
    bool stopped;
  };
  std::string shallow;
  for (int i = 0; i < 2000; ++i) shallow += "{ x; }\n";
  const std::vector<Case> cases = {
      {std::string(2000, '{'), 1000, true},
      {std::string(2000, '{'), UINT64_MAX, false},
      {shallow, 1000, false},  // far past 1000 bytes, at a few a line
  };
  for (const Case& c : cases) {
    Context ctx;
    std::string buffer;
    ListingWriter writer(-1, FlushMode::kMemory, ctx.Options(), buffer);
    ListingSink listing(writer);
    listing.StopPast(c.limit);
    MemorySource src(c.source);
    ctx.List(src, "s.c", listing);
    const std::string whole = testing::ListInMemory(c.source, "s.c");
    SCOPED_TRACE(c.source.substr(0, 20) + " " + std::to_string(c.limit));
    EXPECT_EQ(listing.stopped(), c.stopped);
    const std::string got(writer.bytes());
    if (c.stopped) {
      EXPECT_LT(got.size(), whole.size());
      EXPECT_EQ(whole.compare(0, got.size(), got), 0);
      EXPECT_EQ(got.find("END OF FILE"), std::string::npos);
    } else {
      EXPECT_EQ(got, whole);
    }
  }
}

}  // namespace
}  // namespace nestmark

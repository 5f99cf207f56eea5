// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The reader over sources that arrive in pieces. A StreamSource never hands
// over more than the rest of one piece in a read, so where the reads fall is
// part of each case, not left to timing.
#include "engine/source_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "support/sources.h"

namespace nestmark {
namespace {

using testing::LineStrings;
using testing::StreamSource;
using Lines = std::vector<std::string>;

struct Read {
  LineStrings got;
  int64_t balance = 0;
  size_t buffer = 0;  // the read buffer's size afterwards
  size_t reads = 0;   // calls of the source's Read
};

Read ReadAll(StreamSource src) {
  Read r;
  ScratchBuffer buf;
  BlockMasks masks;
  EXPECT_EQ(ReadLines(src, buf, masks, r.balance, r.got), 0);
  r.buffer = buf.size();
  r.reads = src.reads();
  return r;
}

std::string Nul(const std::string& before, const std::string& after = "") {
  return before + std::string(1, '\0') + after;
}

// The lines, what each line's NUL cut off (the NUL first, without the CR of
// a CR LF, however many reads it spans), and the balance.
// The read buffer keeps its bytes as it grows and shrinks across the size
// from which it is mapped, and a large one starts on a page.
TEST(ScratchBuffer, KeepsItsBytesAndALargeOneStartsOnAPage) {
  ScratchBuffer buf;
  size_t filled = 0;
  for (size_t n : {size_t{10}, size_t{70000}, size_t{300000}, size_t{1 << 22},
                   size_t{100000}, size_t{1000}, size_t{200000}}) {
    buf.resize(n);
    const size_t kept = std::min(filled, n);
    for (size_t i = 0; i < kept; ++i)
      ASSERT_EQ(buf.data()[i], static_cast<char>(i * 7)) << n << " at " << i;
    for (size_t i = kept; i < n; ++i) buf.data()[i] = static_cast<char>(i * 7);
    filled = n;
    if (n >= 64 * 1024) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(buf.data()) % 4096, 0u) << n;
    }
  }
  ScratchBuffer other(std::move(buf));
  EXPECT_EQ(other.size(), 200000u);
  EXPECT_EQ(other.data()[199999], static_cast<char>(199999 * 7));
}

TEST(ReadLines, CountsEveryByteOnceWhereverTheReadsFall) {
  struct Case {
    Lines pieces;
    Lines lines;
    Lines dropped;
    int64_t balance;
  };
  const std::string run(5000, 'x');
  const Case cases[] = {
      // A NUL in a later read than the line's start.
      {{"{x", Nul("", "y"), "\n}"}, {"{x", "}"}, {Nul("", "y"), ""}, 0},
      {{"{" + run, Nul(""), "}"}, {"{" + run}, {Nul("", "}")}, 1},
      // The bytes after the NUL, over several reads, neither counted nor
      // listed; the next line is.
      {{"{", Nul("{", "}}"), "{{{", "}\r\n{"},
       {"{{", "{"},
       {Nul("", "}}{{{}"), ""},
       3},
      // A CR LF split over two reads, after a NUL line.
      {{Nul("}"), "\n{\r", "\n}"}, {"}", "{", "}"}, {Nul(""), "", ""}, -1},
      // Braces ahead of the NUL in the same read, and a line held over.
      {{"{{", Nul("}", "}"), "\n"}, {"{{}", ""}, {Nul("", "}"), ""}, 1},
      // A Ctrl-Z while the rest of a cut line is dropped.
      {{Nul("{"), "}}\x1a}\n{"}, {"{"}, {Nul("", "}}")}, 1},
  };
  for (const Case& c : cases) {
    Read r = ReadAll(StreamSource::Of(c.pieces));
    EXPECT_EQ(r.got.lines, c.lines);
    EXPECT_EQ(r.got.dropped, c.dropped);
    EXPECT_EQ(r.balance, c.balance);
    // Each line starts where the source has it, dropped bytes and all.
    std::string all;
    for (const std::string& p : c.pieces) all += p;
    std::vector<int64_t> starts = {0};
    for (size_t i = 0; i < all.size() && all[i] != '\x1a'; ++i)
      if (all[i] == '\n') starts.push_back(static_cast<int64_t>(i + 1));
    starts.resize(c.lines.size());
    EXPECT_EQ(r.got.starts, starts) << c.lines.front();
  }
}

// A short read that reaches the size the source was said to have ends it,
// with no read after; a size not reached yet, or no size, reads on.
TEST(ReadLines, EndsAtTheSizeGivenAfterAShortRead) {
  const Lines pieces = {"a\n", "{b\n", "c\n"};
  struct Case {
    int64_t size;
    Lines lines;
    int64_t balance;
    size_t reads;
  };
  const Case cases[] = {
      {0, {"a", "{b", "c", ""}, 1, 4},
      {2, {"a", ""}, 0, 1},
      {1, {"a", ""}, 0, 1},
      {5, {"a", "{b", ""}, 1, 2},
      {6, {"a", "{b", "c", ""}, 1, 3},
      {100, {"a", "{b", "c", ""}, 1, 4},
  };
  for (const Case& c : cases) {
    Read r = ReadAll(StreamSource::Of(pieces, c.size));
    EXPECT_EQ(r.got.lines, c.lines) << c.size;
    EXPECT_EQ(r.balance, c.balance) << c.size;
    EXPECT_EQ(r.reads, c.reads) << c.size;
  }
}

// What follows a line's first NUL is never held: a source of NUL bytes alone
// is read through the first block's buffer, however long it is.
TEST(ReadLines, HoldsNothingAfterTheNul) {
  std::string zeros(kReadBlock / 4, '\0');
  std::string first = zeros;
  first[0] = '{';
  Read r = ReadAll(StreamSource({{first, 1}, {zeros, 199}, {Nul("", "\n}")}}));
  EXPECT_EQ(r.got.lines, (Lines{"{", "}"}));
  EXPECT_EQ(r.got.starts,
            (std::vector<int64_t>{0, static_cast<int64_t>(200 * zeros.size() + 2)}));
  EXPECT_EQ(r.got.dropped[0].size(), 200 * zeros.size());
  EXPECT_EQ(r.balance, 0);
  EXPECT_EQ(r.buffer, kReadBlock + kScanPadding);
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The reader over sources that arrive in pieces. A SOCK_SEQPACKET socket
// hands every piece to exactly one read, so where the reads fall is part of
// each case, not left to timing.
#include "engine/source_reader.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <string>
#include <thread>
#include <vector>

namespace nestmark {
namespace {

struct Read {
  std::vector<std::string> lines;
  int64_t balance = 0;
  size_t buffer = 0;  // the read buffer's size afterwards
};

// Reads `pieces`, each arriving by a read of its own (each must fit the
// space the reader has left, or the rest of it is lost).
Read ReadPieces(const std::vector<std::string>& pieces, int64_t size = 0) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  std::thread writer([&] {
    for (const std::string& p : pieces)
      EXPECT_EQ(send(fds[1], p.data(), p.size(), 0),
                static_cast<ssize_t>(p.size()));
    close(fds[1]);
  });
  Read r;
  ScratchBuffer buf;
  EXPECT_EQ(
      ReadLines(
          fds[0], buf, r.balance,
          [&](const char* b, const char* e) { r.lines.emplace_back(b, e); },
          size),
      0);
  writer.join();
  close(fds[0]);
  r.buffer = buf.size();
  return r;
}

std::string Nul(const std::string& before, const std::string& after = "") {
  return before + std::string(1, '\0') + after;
}

TEST(ReadLines, CountsEveryByteOnceWhereverTheReadsFall) {
  struct Case {
    std::vector<std::string> pieces;
    std::vector<std::string> lines;
    int64_t balance;
  };
  const std::string run(5000, 'x');
  const Case cases[] = {
      // A NUL in a later read than the line's start.
      {{"{x", Nul("", "y"), "\n}"}, {"{x", "}"}, 0},
      {{"{" + run, Nul(""), "}"}, {"{" + run}, 1},
      // The bytes after the NUL, over several reads, neither counted nor
      // listed; the next line is.
      {{"{", Nul("{", "}}"), "{{{", "}\r\n{"}, {"{{", "{"}, 3},
      // A CR LF split over two reads, after a NUL line.
      {{Nul("}"), "\n{\r", "\n}"}, {"}", "{", "}"}, -1},
      // Braces ahead of the NUL in the same read, and a line held over.
      {{"{{", Nul("}", "}"), "\n"}, {"{{}", ""}, 1},
      // A Ctrl-Z while the rest of a cut line is dropped.
      {{Nul("{"), "}}\x1a}\n{"}, {"{"}, 1},
  };
  for (const Case& c : cases) {
    Read r = ReadPieces(c.pieces);
    EXPECT_EQ(r.lines, c.lines);
    EXPECT_EQ(r.balance, c.balance);
  }
}

// A short read that reaches the size the source was said to have ends it,
// with no read after; a size not reached yet, or no size, reads on.
TEST(ReadLines, EndsAtTheSizeGivenAfterAShortRead) {
  using Lines = std::vector<std::string>;
  const std::vector<std::string> pieces = {"a\n", "{b\n", "c\n"};
  struct Case {
    int64_t size;
    Lines lines;
    int64_t balance;
  };
  const Case cases[] = {
      {0, {"a", "{b", "c", ""}, 1},
      {2, {"a", ""}, 0},
      {1, {"a", ""}, 0},
      {5, {"a", "{b", ""}, 1},
      {6, {"a", "{b", "c", ""}, 1},
      {100, {"a", "{b", "c", ""}, 1},
  };
  for (const Case& c : cases) {
    Read r = ReadPieces(pieces, c.size);
    EXPECT_EQ(r.lines, c.lines) << c.size;
    EXPECT_EQ(r.balance, c.balance) << c.size;
  }
}

// What follows a line's first NUL is never held: a source of NUL bytes alone
// is read through the first block's buffer, however long it is.
TEST(ReadLines, HoldsNothingAfterTheNul) {
  std::vector<std::string> pieces(200, std::string(kReadBlock / 4, '\0'));
  pieces[0][0] = '{';
  pieces.push_back(Nul("", "\n}"));
  Read r = ReadPieces(pieces);
  EXPECT_EQ(r.lines, (std::vector<std::string>{"{", "}"}));
  EXPECT_EQ(r.balance, 0);
  EXPECT_EQ(r.buffer, kReadBlock + kScanPadding);
}

}  // namespace
}  // namespace nestmark

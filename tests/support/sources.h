// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers: a byte source whose reads fall where a test says, and a
// line handler that keeps the reader's lines as strings.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/block_masks.h"

namespace nestmark::testing {

// Hands its pieces over as a stream does: a read never goes past the end of
// a piece, and a piece larger than the room asked for goes over several
// reads. A piece may be repeated, so that a source of hundreds of megabytes
// costs no memory. After the last piece, reads return 0, or -error.
// `size` is what Size() says (0: unknown, as for a pipe).
class StreamSource {
 public:
  struct Piece {
    std::string bytes;
    size_t times = 1;
  };
  explicit StreamSource(std::vector<Piece> pieces, int64_t size = 0,
                        int error = 0)
      : pieces_(std::move(pieces)), size_(size), error_(error) {}
  // Every string a piece of its own.
  static StreamSource Of(const std::vector<std::string>& pieces,
                         int64_t size = 0, int error = 0) {
    std::vector<Piece> all;
    for (const std::string& p : pieces) all.push_back({p, 1});
    return StreamSource(std::move(all), size, error);
  }

  ssize_t Read(char* buf, size_t cap) {
    ++reads_;
    while (piece_ < pieces_.size() &&
           (pieces_[piece_].times == 0 || pieces_[piece_].bytes.empty())) {
      ++piece_;
    }
    if (piece_ == pieces_.size()) return error_ ? -error_ : 0;
    Piece& p = pieces_[piece_];
    const size_t n = std::min(cap, p.bytes.size() - at_);
    memcpy(buf, p.bytes.data() + at_, n);
    at_ += n;
    if (at_ == p.bytes.size()) {
      at_ = 0;
      if (--p.times == 0) ++piece_;
    }
    return static_cast<ssize_t>(n);
  }
  int64_t Size() const { return size_; }
  size_t reads() const { return reads_; }  // calls of Read so far

 private:
  std::vector<Piece> pieces_;
  int64_t size_;
  int error_;
  size_t piece_ = 0;
  size_t at_ = 0;  // in the current piece
  size_t reads_ = 0;
};

// Keeps every line the reader hands on, the lines of a block split at their
// LFs (the CR before an LF dropped) as the reader does for single lines,
// and what NUL bytes cut off, joined per line.
struct LineStrings {
  std::vector<std::string> lines;
  std::vector<std::string> dropped;  // for each line, what its NUL cut off
  std::string pending;               // dropped, for the line that comes next
  size_t blocks = 0;                 // calls of Lines
  std::vector<int64_t> starts;       // each line's offset in the source

  void Line(const char* b, const char* e, int64_t at) {
    lines.emplace_back(b, e);
    starts.push_back(at);
    dropped.push_back(std::exchange(pending, {}));
  }
  void Lines(const BlockMasks& masks, const char* stop, int64_t at) {
    ++blocks;
    for (const char* line = masks.base(); line < stop;) {
      const char* lf = static_cast<const char*>(
          memchr(line, '\n', static_cast<size_t>(stop - line)));
      Line(line, lf > line && lf[-1] == '\r' ? lf - 1 : lf,
           at + (line - masks.base()));
      line = lf + 1;
    }
  }
  void Dropped(const char* b, const char* e) { pending.append(b, e); }
};

}  // namespace nestmark::testing

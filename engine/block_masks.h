// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The byte classes of a whole read block, found in one pass, for the block
// walk of the splitter: instead of scanning each line for its end, its first
// non-blank byte and its braces and slashes, it walks the set bits of one
// event mask.
//
// Performance-critical: every byte of a source passes through Build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scan.h"

namespace nestmark {

class BlockMasks {
 public:
  // Classifies [base, end), which holds no NUL and whose first byte begins
  // a line, and returns its count of '{' minus '}'. The masks hold until the
  // next Build.
  int64_t Build(const char* base, const char* end) {
    base_ = base;
    const size_t size = static_cast<size_t>(end - base);
    const size_t full = size / 64;
    const size_t chunks = full + (size % 64 != 0);
    // The vectors only grow: a resize that grows fills what it adds.
    if (classes_.size() < chunks) {
      classes_.resize(chunks);
      events_.resize(chunks);
    }
    int64_t balance = ClassifyChunks(base, full, classes_.data());
    if (size % 64 != 0) {
      // The last chunk's tail is read from a copy: nothing past end is read.
      char tail[64] = {};
      memcpy(tail, base + 64 * full, size % 64);
      balance += ClassifyChunks(tail, 1, &classes_[full]);
    }
    // The first non-blank byte of every line (its LF when it has no other):
    // a line start adds one at the bottom of the run of blanks it begins,
    // and the carry lands on the byte after the run. A run that reaches the
    // end of a chunk carries into the next one.
    uint64_t carry = 1;  // a line begins at base
    for (size_t k = 0; k < chunks; ++k) {
      const ByteClasses& c = classes_[k];
      const uint64_t starts = c.line_end << 1 | carry;
      const uint64_t sum = c.blank + (starts & c.blank);
      const uint64_t first = (sum | starts) & ~c.blank;
      events_[k] = first | c.code | c.line_end;
      carry = c.line_end >> 63 | (sum < c.blank);
    }
    return balance;
  }

  const char* base() const { return base_; }
  // Chunk k's events: the first non-blank byte of every line, every '/',
  // '{' and '}', every LF. Bit i stands for base()[64 k + i].
  const uint64_t* events() const { return events_.data(); }

  // The first LF in [p, end), or nullptr.
  const char* FindLineEnd(const char* p, const char* end) const {
    if (p >= end) return nullptr;
    const size_t from = static_cast<size_t>(p - base_);
    const size_t last = static_cast<size_t>(end - base_ - 1) / 64;
    size_t k = from / 64;
    uint64_t bits = classes_[k].line_end & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++k > last) return nullptr;
      bits = classes_[k].line_end;
    }
    const char* at = base_ + 64 * k + __builtin_ctzll(bits);
    return at < end ? at : nullptr;
  }

 private:
  const char* base_ = nullptr;
  std::vector<ByteClasses> classes_;  // chunk k: bytes [64k, 64k + 64)
  std::vector<uint64_t> events_;
};

}  // namespace nestmark

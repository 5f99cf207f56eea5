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
    // The vector only grows: a resize that grows fills what it adds.
    if (chunks_.size() < chunks) chunks_.resize(chunks);
    uint64_t carry = 1;  // a line begins at base
    int64_t balance = ClassifyChunks(base, full, carry, chunks_.data());
    if (size % 64 != 0) {
      // The last chunk's tail is read from a copy: nothing past end is read.
      char tail[64] = {};
      memcpy(tail, base + 64 * full, size % 64);
      balance += ClassifyChunks(tail, 1, carry, &chunks_[full]);
    }
    return balance;
  }

  const char* base() const { return base_; }
  // Chunk k's events (see ChunkEvents): bit i stands for base()[64 k + i].
  const ChunkEvents* chunks() const { return chunks_.data(); }

  // The first LF in [p, end), or nullptr.
  const char* FindLineEnd(const char* p, const char* end) const {
    if (p >= end) return nullptr;
    const size_t from = static_cast<size_t>(p - base_);
    const size_t last = static_cast<size_t>(end - base_ - 1) / 64;
    size_t k = from / 64;
    uint64_t bits = chunks_[k].line_end & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++k > last) return nullptr;
      bits = chunks_[k].line_end;
    }
    const char* at = base_ + 64 * k + __builtin_ctzll(bits);
    return at < end ? at : nullptr;
  }

 private:
  const char* base_ = nullptr;
  std::vector<ChunkEvents> chunks_;  // chunk k: bytes [64k, 64k + 64)
};

}  // namespace nestmark

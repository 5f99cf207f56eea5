// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The byte classes of a whole read block, found in one pass, for the line
// walk and the splitter: instead of scanning each line again for its end,
// its first non-blank byte and its braces and slashes, they look up bit
// masks and walk the set bits.
//
// Performance-critical: every byte of a source passes through Build, and
// every line, piece and comment opener costs one or two lookups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/scan.h"

namespace nestmark {

class BlockMasks {
 public:
  // Classifies [base, end). The masks hold until the next Build; every
  // query must lie within [base, end).
  void Build(const char* base, const char* end) {
    base_ = base;
    const size_t size = static_cast<size_t>(end - base);
    const size_t full = size / 64;
    chunks_.resize(full + (size % 64 != 0));
    for (size_t k = 0; k < full; ++k) chunks_[k] = Classify64(base + 64 * k);
    if (size % 64 != 0) {
      // The last chunk's tail is read from a copy: nothing past end is read.
      char tail[64] = {};
      memcpy(tail, base + 64 * full, size % 64);
      chunks_[full] = Classify64(tail);
    }
  }

  // The first LF in [p, end), or nullptr.
  const char* FindLineEnd(const char* p, const char* end) const {
    const char* at = Find(&ByteClasses::line_end, p, end);
    return at == end ? nullptr : at;
  }
  // The first byte in [p, end) that is no whitespace, or end.
  const char* SkipSpace(const char* p, const char* end) const {
    return Find(&ByteClasses::non_space, p, end);
  }
  // The first '/', '{' or '}' in [p, end), or end.
  const char* FindCodeByte(const char* p, const char* end) const {
    return Find(&ByteClasses::code, p, end);
  }
  // Comment ends are rare enough to be searched for directly.
  const char* FindCommentEnd(const char* p, const char* end) const {
    return nestmark::FindCommentEnd(p, end);
  }

 private:
  // The first byte of class `mask` in [p, end), or end.
  const char* Find(uint64_t ByteClasses::*mask, const char* p,
                   const char* end) const {
    if (p >= end) return end;
    const size_t from = static_cast<size_t>(p - base_);
    const size_t last = static_cast<size_t>(end - base_ - 1) / 64;
    size_t k = from / 64;
    uint64_t bits = chunks_[k].*mask & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++k > last) return end;
      bits = chunks_[k].*mask;
    }
    const char* at = base_ + 64 * k + __builtin_ctzll(bits);
    return at < end ? at : end;
  }

  const char* base_ = nullptr;
  std::vector<ByteClasses> chunks_;  // chunk k: bytes [64k, 64k + 64)
};

}  // namespace nestmark

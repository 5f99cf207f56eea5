// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the C rules carry from one line to the next within a file: an open
// comment, a literal or directive continued by backslash-newline, a raw
// string, a comment marker split by one, and the skipped text of an #if 0
// group.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/scan.h"

namespace nestmark {

struct CScan {
  enum class Mode : unsigned char {
    kCode,
    kBlockComment,
    kLineComment,  // a // comment continued onto this line
    kString,       // a literal continued onto this line
    kChar,
    kRaw,  // a raw string, until )delim"
  };
  Mode mode = Mode::kCode;
  bool directive = false;  // this line continues a directive
  // The line before ended in a backslash-newline: after a lone '/' in code
  // ('/'), after a '*' inside a block comment ('*'), or else after code
  // ('\\'), so that no directive begins here; 0: this line begins a
  // logical line.
  char join = 0;
  // What the next line begins in, as the block walk asks it once a line:
  // plain code, a block comment, or anything else (a directive, a join, a
  // literal, #if 0 text). Kept by the line splitter with the rest.
  enum class Ahead : unsigned char { kCode, kComment, kOther };
  Ahead ahead = Ahead::kCode;
  // An #if or #elif condition continued by backslash-newline that may yet
  // prove to be 0 alone, joined so far.
  bool condition_open = false;
  std::string condition;
  // Conditionals open inside the #if 0 group being skipped; 0: none.
  int skipped = 0;
  std::string raw_end;  // ")delim\"" of the raw string open
  // Per open conditional, outermost first: 1 when the branch under way
  // holds an #error (so that it is not the branch carried out).
  std::string errors;

  bool InComment() const { return mode == Mode::kBlockComment; }
  void Reset() { *this = CScan{}; }
};

// Where the next byte that matters in code is: found by scanning, or, for
// the lines of a whole block, in its masks.
struct ScanCBytes {
  const char* Next(const char* q, const char* end) const {
    return FindCByte(q, end);
  }
};

// The C bytes of a block, one bit each, found in one pass over it.
// Performance-critical: the C walk asks it at every byte that matters.
class CByteMasks {
 public:
  // [base, stop) and the 63 bytes after it must be readable.
  void Build(const char* base, const char* stop) {
    base_ = base;
    const size_t chunks = (static_cast<size_t>(stop - base) + 63) / 64;
    if (masks_.size() < chunks) masks_.resize(chunks);
    CByteMaskChunks(base, chunks, masks_.data());
  }
  // Chunk k's bits: bit i stands for the byte 64 k + i from the base.
  const uint64_t* chunks() const { return masks_.data(); }
  // The first such byte in [q, end), or end; q < end.
  const char* Next(const char* q, const char* end) const {
    const size_t from = static_cast<size_t>(q - base_);
    const size_t last = static_cast<size_t>(end - base_ - 1) / 64;
    size_t k = from / 64;
    uint64_t bits = masks_[k] & (~uint64_t{0} << (from % 64));
    while (bits == 0) {
      if (++k > last) return end;
      bits = masks_[k];
    }
    const char* at = base_ + 64 * k + __builtin_ctzll(bits);
    return at < end ? at : end;
  }

 private:
  const char* base_ = nullptr;
  std::vector<uint64_t> masks_;  // only grows
};

}  // namespace nestmark

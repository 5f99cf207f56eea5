// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Reads a source file's bytes and divides them into lines: CR LF counts as
// one LF, a lone CR is an ordinary character, Ctrl-Z ends the text, and the
// piece after the last LF is a line too.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/scan.h"
#include "engine/scratch_buffer.h"

namespace nestmark {

constexpr size_t kReadBlock = 256 * 1024;

// Calls on_line(begin, end) for every line of the file open at `fd`, in
// order. A NUL byte ends what is delivered of its line: nothing after it on
// that line is counted or listed. Adds the count of '{' minus '}' of every
// line delivered to `balance`. `buf` is reused scratch that grows with the
// longest line; every line delivered is followed by kScanPadding readable
// bytes. Returns 0, or the errno of a failed read (the lines read before it
// are still delivered, the text read so far counting as the last).
//
// Performance-critical: one read per block, SIMD scans for line ends, and
// the braces of a block without NUL bytes counted in one pass.
template <class OnLine>
int ReadLines(int fd, ScratchBuffer& buf, int64_t& balance, OnLine&& on_line) {
  // buf holds `capacity` bytes of text and the scanners' padding after them.
  size_t capacity = buf.size() > kScanPadding ? buf.size() - kScanPadding : 0;
  if (capacity < kReadBlock) {
    capacity = kReadBlock;
    buf.resize(capacity + kScanPadding);
  }
  memset(buf.data() + capacity, 0, kScanPadding);
  size_t have = 0;  // an unfinished line waits at the start of buf
  // ... holding no NUL and with its braces counted already; false once a
  // block held a NUL, after which lines are cut and counted one by one.
  bool carry_counted = true;
  int error = 0;
  // A line in a block with a NUL: cut at the NUL and counted on its own,
  // from `from` on when the part before was counted with an earlier block.
  auto deliver_cut = [&](const char* b, const char* e, const char* from) {
    if (const void* nul = memchr(b, 0, static_cast<size_t>(e - b)))
      e = static_cast<const char*>(nul);
    if (from < e) balance += BraceDifference(from, e);
    on_line(b, e);
  };
  for (;;) {
    if (have == capacity) {
      capacity *= 2;
      buf.resize(capacity + kScanPadding);
      memset(buf.data() + capacity, 0, kScanPadding);
    }
    ssize_t n = read(fd, buf.data() + have, capacity - have);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) break;
    char* chunk = buf.data() + have;
    char* end = chunk + n;
    bool ctrl_z = false;
    if (void* z = memchr(chunk, 0x1A, static_cast<size_t>(n))) {
      end = static_cast<char*>(z);
      ctrl_z = true;
    }
    // Text without NUL bytes, the usual case, is counted in one pass.
    const bool bulk =
        carry_counted && !memchr(chunk, 0, static_cast<size_t>(end - chunk));
    if (bulk) balance += BraceDifference(chunk, end);
    char* line = buf.data();
    char* scan = chunk;
    while (char* lf = const_cast<char*>(FindByte(scan, end, '\n'))) {
      char* e = lf;
      if (e > line && e[-1] == '\r') --e;
      if (bulk)
        on_line(static_cast<const char*>(line), static_cast<const char*>(e));
      else
        deliver_cut(line, e,
                    line == buf.data() && carry_counted ? chunk : line);
      line = scan = lf + 1;
    }
    have = static_cast<size_t>(end - line);
    carry_counted = bulk;
    if (line != buf.data()) memmove(buf.data(), line, have);
    if (ctrl_z) break;
  }
  const char* last = buf.data();
  if (!carry_counted)
    deliver_cut(last, last + have, last);
  else
    on_line(last, last + have);
  return error;
}

}  // namespace nestmark

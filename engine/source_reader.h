// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Reads a source file's bytes and divides them into lines: CR LF counts as
// one LF, a lone CR is an ordinary character, Ctrl-Z ends the text, and the
// piece after the last LF is a line too.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/block_masks.h"
#include "engine/scan.h"
#include "engine/scratch_buffer.h"

namespace nestmark {

// NESTMARK_SMALL_BLOCKS (the fuzz build) makes every size small, so that
// short inputs reach the paths that long ones take.
#if defined(NESTMARK_SMALL_BLOCKS)
constexpr size_t kReadBlock = 64;
#else
constexpr size_t kReadBlock = 256 * 1024;
#endif

// Calls on_line(begin, end) for every line of the file open at `fd`, in
// order. A NUL byte ends what is delivered of its line: nothing after it on
// that line is counted, listed or held. Adds the count of '{' minus '}' of
// every line delivered to `balance`, each byte counted once. `buf` is reused
// scratch that grows with the longest line delivered; every line delivered
// is followed by kScanPadding readable bytes. Returns 0, or the errno of a
// failed read (the lines read before it are still delivered, the text read
// so far counting as the last). When on_line has Masks(), a BlockMasks to
// fill, the whole lines of a block without NUL bytes are delivered at once
// as on_line(masks, stop): the lines of [masks.base(), stop).
//
// Performance-critical: one read per block, SIMD scans for line ends, and
// the braces of a block without NUL bytes counted in one pass.
// Shows `on_line` what a NUL cuts off its line, [b, e), when it asks: a
// view shows it, the listing never does. `at_lf` says that e ends the line.
template <class OnLine>
void DroppedAfterNul(OnLine& on_line, const char* b, const char* e,
                     bool at_lf) {
  if constexpr (requires { on_line.DroppedAfterNul(b, e); }) {
    if (at_lf && e > b && e[-1] == '\r') --e;
    on_line.DroppedAfterNul(b, e);
  }
}

//
// `size` is the file's size by fstat when it is a regular file, else 0: a
// read that returns fewer bytes than asked and reaches it ends the file,
// without the one more read that would return nothing.
template <class OnLine>
int ReadLines(int fd, ScratchBuffer& buf, int64_t& balance, OnLine&& on_line,
              int64_t size = 0) {
  // buf holds `capacity` bytes of text and the scanners' padding after them.
  size_t capacity = buf.size() > kScanPadding ? buf.size() - kScanPadding : 0;
  if (capacity < kReadBlock) {
    capacity = kReadBlock;
    buf.resize(capacity + kScanPadding);
  }
  memset(buf.data() + capacity, 0, kScanPadding);
  // An unfinished line waits at the start of buf: `have` bytes that hold no
  // NUL and no LF, their braces counted already. With `cut` the line has met
  // a NUL, and what follows it up to the next LF is dropped as it arrives.
  size_t have = 0;
  bool cut = false;
  int error = 0;
  int64_t total = 0;  // bytes read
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
    total += n;
    const bool ended =
        size > 0 && total >= size && static_cast<size_t>(n) < capacity - have;
    const char* line = buf.data();
    const char* scan = line + have;
    const char* end = scan + n;
    const bool ctrl_z = (end = CutAtByte(scan, end, 0x1A)) != scan + n;
    if (cut) {
      const char* lf = FindByte(scan, end, '\n');
      DroppedAfterNul(on_line, scan, lf ? lf : end, lf != nullptr);
      if (!lf) {  // the whole block belongs to the cut line's dropped rest
        if (ctrl_z || ended) break;
        continue;
      }
      on_line(line, line + have);
      cut = false;
      line = scan = lf + 1;
    }
    if (CutAtNul(scan, end) == end) {
      // Text without NUL bytes, the usual case, is counted in one pass.
      bool walked = false;
      if constexpr (requires { on_line.Masks(); }) {
        // The block classified once, its braces counted in the same pass
        // (the unfinished line's again, so they are taken off), and its
        // whole lines handed on with the masks. A buffer grown for a long
        // line is walked byte by byte instead, so the masks never outgrow a
        // read block.
        if (static_cast<size_t>(end - line) <= 2 * kReadBlock) {
          BlockMasks& masks = on_line.Masks();
          balance += masks.Build(line, end) - BraceDifference(line, scan);
          const void* last =
              memrchr(scan, '\n', static_cast<size_t>(end - scan));
          if (last) {
            const char* stop = static_cast<const char*>(last) + 1;
            on_line(static_cast<const BlockMasks&>(masks), stop);
            line = stop;
          }
          walked = true;
        }
      }
      if (!walked) {
        balance += BraceDifference(scan, end);
        while (const char* lf = FindByte(scan, end, '\n')) {
          const char* e = lf > line && lf[-1] == '\r' ? lf - 1 : lf;
          on_line(line, e);
          line = scan = lf + 1;
        }
      }
      have = static_cast<size_t>(end - line);
    } else {
      // Line by line, each counted up to its first NUL.
      for (;;) {
        const char* lf = FindByte(scan, end, '\n');
        const char* stop = lf ? lf : end;
        const char* e = CutAtNul(scan, stop);
        balance += BraceDifference(scan, e);
        if (e != stop) DroppedAfterNul(on_line, e, stop, lf != nullptr);
        if (!lf) {
          have = static_cast<size_t>(e - line);
          cut = e != stop;
          break;
        }
        if (e == lf && e > line && e[-1] == '\r') --e;
        on_line(line, e);
        line = scan = lf + 1;
      }
    }
    if (line != buf.data()) memmove(buf.data(), line, have);
    if (ctrl_z || ended) break;
  }
  on_line(static_cast<const char*>(buf.data()),
          static_cast<const char*>(buf.data() + have));
  return error;
}

}  // namespace nestmark

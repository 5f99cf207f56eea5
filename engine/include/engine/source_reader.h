// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Reads a source's bytes and divides them into lines: CR LF counts as one
// LF, a lone CR is an ordinary character, Ctrl-Z ends the text, and the
// piece after the last LF is a line too.
#pragma once

#include <cstring>

#include "engine/block_masks.h"
#include "engine/byte_source.h"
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

// What the reader hands its lines to; every hook is required. `at` is the
// byte offset in the source of b, or of masks.base().
//   Line(b, e, at): one line, up to its first NUL, without its line end;
//   Lines(masks, stop, at): the whole lines of [masks.base(), stop), each
//     ended by its LF, classified in `masks`;
//   Dropped(b, e): what a NUL cuts off the line that is handed on next, the
//     NUL first (in several calls when it spans reads).
template <class H>
concept LineHandler = requires(H& h, const char* p, const BlockMasks& m,
                               int64_t at) {
  h.Line(p, p, at);
  h.Lines(m, p, at);
  h.Dropped(p, p);
};

// Hands on what a NUL cut off, [b, e); `at_lf` says that e ends the line,
// whose CR before the LF belongs to the line end.
template <LineHandler OnLine>
void HandDropped(OnLine& on_line, const char* b, const char* e, bool at_lf) {
  if (at_lf && e > b && e[-1] == '\r') --e;
  on_line.Dropped(b, e);
}

// Hands every line of `src` to `on_line`, in order. A NUL byte ends what is
// delivered of its line: nothing after it on that line is counted, listed or
// held. Adds the count of '{' minus '}' of every line delivered to
// `balance`, each byte counted once. `buf` is reused scratch that grows with
// the longest line delivered; every line delivered is followed by
// kScanPadding readable bytes. Returns 0, or the errno of a failed read (the
// lines read before it are still delivered, the text read so far counting
// as the last). The whole lines of a block without NUL bytes are classified
// into `masks` and delivered at once.
//
// Performance-critical: one read per block, SIMD scans for line ends, and
// the braces of a block without NUL bytes counted in one pass.
template <ByteSource Source, LineHandler OnLine>
int ReadLines(Source& src, ScratchBuffer& buf, BlockMasks& masks,
              int64_t& balance, OnLine& on_line) {
  const int64_t size = src.Size();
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
  int64_t held_at = 0;  // the source offset of the unfinished line
  for (;;) {
    if (have == capacity) {
      capacity *= 2;
      buf.resize(capacity + kScanPadding);
      memset(buf.data() + capacity, 0, kScanPadding);
    }
    ssize_t n = src.Read(buf.data() + have, capacity - have);
    if (n < 0) {
      error = static_cast<int>(-n);
      break;
    }
    if (n == 0) break;
    total += n;
    const bool ended =
        size > 0 && total >= size && static_cast<size_t>(n) < capacity - have;
    const char* line = buf.data();
    const char* scan = line + have;
    const char* end = scan + n;
    // What is read now follows what was read before; a cut line's held
    // bytes do not, with its dropped rest between.
    const int64_t read_at = total - n;
    const char* const fresh = scan;
    auto at = [&](const char* p) {
      return p >= fresh ? read_at + (p - fresh) : held_at + (p - buf.data());
    };
    const bool ctrl_z = (end = CutAtByte(scan, end, 0x1A)) != scan + n;
    if (cut) {
      const char* lf = FindByte(scan, end, '\n');
      HandDropped(on_line, scan, lf ? lf : end, lf != nullptr);
      if (!lf) {  // the whole block belongs to the cut line's dropped rest
        if (ctrl_z || ended) break;
        continue;
      }
      on_line.Line(line, line + have, held_at);
      cut = false;
      line = scan = lf + 1;
    }
    if (CutAtNul(scan, end) == end) {
      // Text without NUL bytes, the usual case, is classified once, its
      // braces counted in the same pass (the unfinished line's again, so
      // they are taken off), and its whole lines handed on with the masks.
      // A buffer grown for a long line is walked line by line instead, so
      // the masks never outgrow a read block.
      if (static_cast<size_t>(end - line) <= 2 * kReadBlock) {
        balance += masks.Build(line, end) - BraceDifference(line, scan);
        const void* last = memrchr(scan, '\n', static_cast<size_t>(end - scan));
        if (last) {
          const char* stop = static_cast<const char*>(last) + 1;
          on_line.Lines(static_cast<const BlockMasks&>(masks), stop, at(line));
          line = stop;
        }
      } else {
        balance += BraceDifference(scan, end);
        while (const char* lf = FindByte(scan, end, '\n')) {
          const char* e = lf > line && lf[-1] == '\r' ? lf - 1 : lf;
          on_line.Line(line, e, at(line));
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
        if (e != stop) HandDropped(on_line, e, stop, lf != nullptr);
        if (!lf) {
          have = static_cast<size_t>(e - line);
          cut = e != stop;
          break;
        }
        if (e == lf && e > line && e[-1] == '\r') --e;
        on_line.Line(line, e, at(line));
        line = scan = lf + 1;
      }
    }
    held_at = at(line);
    if (line != buf.data()) memmove(buf.data(), line, have);
    if (ctrl_z || ended) break;
  }
  on_line.Line(static_cast<const char*>(buf.data()),
               static_cast<const char*>(buf.data() + have), held_at);
  return error;
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Writes listing lines to the result file: CR LF (or LF alone, when chosen)
// after every line, every LF inside a line written as that line end, and a
// flush after every line or in blocks.
#pragma once

#include <sys/uio.h>

#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/context.h"
#include "engine/scan.h"

namespace nestmark {

enum class FlushMode {
  kEveryLine,  // one write per listing line, the moment it is complete
  kBlocks,     // whole lines, written in large blocks
  kMemory,     // nothing written: the caller takes the bytes
};

// The system call that WriteFully makes: write() for a single block,
// writev() for several.
ssize_t WriteVectors(int fd, const iovec* v, int count);
using WriteFunction = ssize_t (*)(int fd, const iovec* v, int count);

// Writes every byte of the vectors through `write_fn`, going on after
// partial writes and interrupted calls; a call that takes nothing is an
// error (EIO), never a reason to spin. Returns 0 or the errno. The vectors
// are used up as they are written. Each call is one whole write for the
// program's WriteBracket (the callers write whole lines).
int WriteFully(int fd, iovec* v, int count,
               WriteFunction write_fn = WriteVectors);

// A program that must not end in the middle of a write (a signal that
// arrives then waits for the write's last byte) has `begin` called before
// every whole write and `end` after it. Set once, before any thread starts.
struct WriteBracket {
  void (*begin)() = nullptr;
  void (*end)() = nullptr;
};
void SetWriteBracket(WriteBracket bracket);

class ListingWriter {
 public:
  // Writes to `fd`; fd -1 discards everything (but kMemory keeps it).
  // `buffer` is scratch that the writer reuses and grows as needed.
  ListingWriter(int fd, FlushMode mode, const ProcessOptions& options,
                std::string& buffer);
  ~ListingWriter() { Flush(); }
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // One body line: the marker, the spaces, the text [b, e). The marker and
  // the text are each followed by kScanPadding readable bytes (as the
  // markers of BStakes::FormatMarker are).
  // Performance-critical: called for every piece of every line. The common
  // piece (marker and text shorter than 64 bytes, no spaces, no marker to
  // convert, room in the buffer) takes one test: its marker and its text go
  // as 64 bytes each, whatever their lengths, so that no branch depends on
  // them.
  [[gnu::always_inline]] void Piece(std::string_view marker, const char* b,
                                    const char* e) {
    const size_t text = static_cast<size_t>(e - b);
    const size_t m = marker.size();
    char* o = out_;
    if ((text | m) >= fast_below_ ||
        static_cast<size_t>(end_ - o) < m + text + kFastSlack)
      return PieceSlow({}, marker, b, text);
    memcpy(o, marker.data(), kFastCopy);
    o += m;
    memcpy(o, b, kFastCopy);
    o += text;
    memcpy(o, eol_, 2);
    out_ = o + eol_size_;
    EndLine();
  }

  // The same behind `prefix` (a line number), which holds no LF.
  void Piece(std::string_view prefix, std::string_view marker, const char* b,
             const char* e) {
    PieceSlow(prefix, marker, b, static_cast<size_t>(e - b));
  }

  // A header or trailer line: the texts one after another, copied straight
  // into the buffer.
  void TextLine(std::initializer_list<std::string_view> texts) {
    size_t size = 0;
    for (std::string_view t : texts) size += t.size();
    const size_t need = 2 * size + 2;
    if (static_cast<size_t>(end_ - out_) < need) MakeRoom(need);
    char* o = out_;
    for (std::string_view t : texts) {
      if (eol_size_ == 2) {
        o = CopyConverted(o, t);
      } else if (!t.empty()) {
        memcpy(o, t.data(), t.size());
        o += t.size();
      }
    }
    memcpy(o, eol_, 2);
    out_ = o + eol_size_;
    EndLine();
  }
  void TextLine(std::string_view text) { TextLine({text}); }

  // Writes what is buffered. False once any write has failed; all output
  // after a failure is dropped.
  bool Flush();
  int error() const { return error_; }

  // With kMemory: everything written so far.
  std::string_view bytes() const {
    return {buf_.data(), static_cast<size_t>(out_ - buf_.data())};
  }

  // With kMemory: `admit` is asked before the buffer grows to a size; when
  // it says no, the writer throws GrowthRefused and keeps what it has.
  struct GrowthRefused {};
  void LimitGrowth(const std::function<bool(size_t)>* admit) { admit_ = admit; }

  // With kMemory: takes the full buffers of a listing as it grows, so that
  // they can be written while the rest is listed.
  class BlockSink {
   public:
    // `buffer` holds `size` bytes of listing; the sink takes them and leaves
    // another buffer (of any size) in its place. It may throw to end the
    // listing.
    virtual void Take(std::string& buffer, size_t size) = 0;

   protected:
    ~BlockSink() = default;
  };
  // A buffer that is full is handed to `sink` instead of growing; the
  // listing's last bytes stay in the buffer (bytes()).
  void HandFullBuffersTo(BlockSink* sink) { sink_ = sink; }
  // Whether a buffer was handed on: the listing is then under way.
  bool handed_on() const { return handed_on_; }

 private:
  void EndLine() {
    if (out_ >= flush_from_) Flush();
  }
  size_t used() const { return static_cast<size_t>(out_ - buf_.data()); }
  // Points the cursors into buf_ after it has moved or grown.
  void Place(size_t used);
  void MakeRoom(size_t need);
  // A piece with spaces, a marker to convert, a very long text, a prefix,
  // or no room.
  void PieceSlow(std::string_view prefix, std::string_view marker,
                 const char* b, size_t text);
  // A piece with a very long text goes out straight from the source line,
  // in one system call with what is buffered before it, so that the writer
  // holds no second copy of the line.
  void PieceDirect(std::string_view prefix, std::string_view marker,
                   const char* b, size_t text);
  void WriteAll(iovec* v, int count);
#if defined(NESTMARK_SMALL_BLOCKS)  // the fuzz build
  static constexpr size_t kDirectText = 200;
#else
  static constexpr size_t kDirectText = 1 << 20;
#endif

  // Texts are copied in whole 16-byte blocks (CopyPadded): the buffer keeps
  // kSlack bytes spare.
  static constexpr size_t kSlack = 32;
  // A fast piece's marker and text are each copied as kFastCopy bytes: it
  // needs that much room beyond them, and the line end.
  static constexpr size_t kFastCopy = 64;
  static_assert(kFastCopy <= kScanPadding);
  static constexpr size_t kFastSlack = kFastCopy + 2;
  // The marker as written: every LF as CR LF when LF is the marker character.
  char* CopyMarker(char* o, std::string_view marker) const {
    const size_t n = marker.size();
    const char* m = marker.data();
    // Markers are short: two overlapping fixed-size moves copy them without
    // a call, and without reading past their end. An empty view may have no
    // data at all, and is never read.
    if (n >= 8 && n <= 16) {
      memcpy(o, m, 8);
      memcpy(o + n - 8, m + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      memcpy(o, m, 4);
      memcpy(o + n - 4, m + n - 4, 4);
    } else if (n > 16) {
      memcpy(o, m, n);
    } else if (n != 0) {
      o[0] = m[0];
      o[n / 2] = m[n / 2];
      o[n - 1] = m[n - 1];
    }
    return o + n;
  }
  static char* CopyConverted(char* o, std::string_view text);
  static char* CopyPrefix(char* o, std::string_view prefix) {
    if (prefix.empty()) return o;  // may have no data at all
    memcpy(o, prefix.data(), prefix.size());
    return o + prefix.size();
  }

#if defined(NESTMARK_SMALL_BLOCKS)
  static constexpr size_t kBlockSize = 256;
#else
  static constexpr size_t kBlockSize = 128 * 1024;
#endif
  int fd_;
  FlushMode mode_;
  size_t spaces_;
  bool convert_marker_;  // LF in markers written as CR LF
  char eol_[2];          // the line end, padded to two bytes
  size_t eol_size_;
  int error_ = 0;
  // A line flushes once the buffer holds this much: 1 for every line, the
  // block size, or never.
  size_t flush_at_;
  // A text this long goes out straight from the source line (never with
  // kMemory).
  size_t direct_at_;
  // Pieces whose marker or text is this long or longer take the slow way:
  // kFastCopy, or 0 when every piece does (spaces, a marker to convert).
  size_t fast_below_;
  std::string& buf_;  // its size is the capacity
  // The write cursor, the end of buf_, and where a line flushes: all in buf_.
  char* out_ = nullptr;
  char* end_ = nullptr;
  char* flush_from_ = nullptr;
  const std::function<bool(size_t)>* admit_ = nullptr;
  BlockSink* sink_ = nullptr;
  bool handed_on_ = false;
};

}  // namespace nestmark

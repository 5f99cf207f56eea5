// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Writes listing lines to the result file: CR LF (or LF alone, when chosen)
// after every line, every LF inside a line written as that line end, and a
// flush after every line or in blocks.
#pragma once

#include <sys/uio.h>

#include <cstring>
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

// Writes every byte of the vectors, going on after partial writes: a single
// block with write(), several with one writev(). Returns 0 or the errno.
int WriteFully(int fd, iovec* v, int count);

class ListingWriter {
 public:
  // Writes to `fd`; fd -1 discards everything (but kMemory keeps it).
  // `buffer` is scratch that the writer reuses and grows as needed.
  ListingWriter(int fd, FlushMode mode, const ProcessOptions& options,
                std::string& buffer);
  ~ListingWriter() { Flush(); }
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  // One body line: the marker, the spaces, the text [b, e), which is
  // followed by kScanPadding readable bytes.
  // Performance-critical: called for every piece of every line.
  void Piece(std::string_view marker, const char* b, const char* e) {
    const size_t text = static_cast<size_t>(e - b);
    if (text >= kDirectText && mode_ != FlushMode::kMemory)
      return PieceDirect(marker, b, text);
    const size_t need = 2 * marker.size() + spaces_ + text + 2 + kSlack;
    if (buf_.size() - used_ < need) MakeRoom(need);
    char* o = buf_.data() + used_;
    if (convert_marker_) {
      o = CopyConverted(o, marker);
    } else if (!marker.empty()) {
      memcpy(o, marker.data(), marker.size());
      o += marker.size();
    }
    if (spaces_ != 0) {
      memset(o, ' ', spaces_);
      o += spaces_;
    }
    CopyText(o, b, text);
    o += text;
    memcpy(o, eol_, 2);
    used_ = static_cast<size_t>(o + eol_size_ - buf_.data());
    EndLine();
  }

  // A header or trailer line.
  void TextLine(std::string_view text) {
    const size_t need = 2 * text.size() + 2;
    if (buf_.size() - used_ < need) MakeRoom(need);
    char* o = buf_.data() + used_;
    if (eol_size_ == 2) {
      o = CopyConverted(o, text);
    } else if (!text.empty()) {
      memcpy(o, text.data(), text.size());
      o += text.size();
    }
    memcpy(o, eol_, 2);
    used_ = static_cast<size_t>(o + eol_size_ - buf_.data());
    EndLine();
  }

  // Writes what is buffered. False once any write has failed; all output
  // after a failure is dropped.
  bool Flush();
  int error() const { return error_; }

  // With kMemory: everything written so far.
  std::string_view bytes() const { return {buf_.data(), used_}; }

 private:
  void EndLine() {
    if (mode_ == FlushMode::kEveryLine ||
        (mode_ == FlushMode::kBlocks && used_ >= kBlockSize))
      Flush();
  }
  void MakeRoom(size_t need);
  // A piece with a very long text goes out straight from the source line,
  // in one system call with what is buffered before it, so that the writer
  // holds no second copy of the line.
  void PieceDirect(std::string_view marker, const char* b, size_t text);
  void WriteAll(iovec* v, int count);
  static constexpr size_t kDirectText = 1 << 20;

  // Copies in whole 16-byte blocks: the source is padded and the buffer
  // keeps kSlack bytes spare, so short texts need no call into the library.
  static void CopyText(char* o, const char* b, size_t n) {
#if defined(__SSE2__)
    if (n <= 64) {
      for (size_t i = 0; i < n; i += 16)
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(o + i),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i)));
      return;
    }
#endif
    memcpy(o, b, n);
  }
  static constexpr size_t kSlack = 16;
  static char* CopyConverted(char* o, std::string_view text);

  static constexpr size_t kBlockSize = 128 * 1024;
  int fd_;
  FlushMode mode_;
  size_t spaces_;
  bool convert_marker_;  // LF in markers written as CR LF
  char eol_[2];          // the line end, padded to two bytes
  size_t eol_size_;
  int error_ = 0;
  std::string& buf_;  // holds bytes [0, used_); its size is the capacity
  size_t used_ = 0;
};

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The processing context of one run of listings: its settings, read-only
// for the run; the state carried from file to file; and scratch that only
// the engine touches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/block_masks.h"
#include "engine/block_state.h"
#include "engine/byte_source.h"
#include "engine/events.h"
#include "engine/scratch_buffer.h"

namespace nestmark {

struct ProcessOptions {
  unsigned char MarkerChar = ':';
  int SpaceCount = 0;
  // Keeps each line's leading whitespace in its first piece instead of
  // dropping it.
  bool KeepIndent = false;
  // How every listing line ends, LF bytes inside a line included.
  enum class LineEnd : unsigned char { kCrLf, kLf } LineEnds = LineEnd::kCrLf;
};

struct ScanState {
  bool InLineComment = false;  // a // comment is open on this line
  // A /* comment is open. Never reset between files: a comment left open at
  // the end of one file covers the start of the next.
  bool InBlockComment = false;
};

// What the splitter changes as it goes: the comment flags and the current
// file's branch states.
struct SplitState {
  ScanState Scan;
  BStakes Stakes;
};

// One run of listings. Each front end owns the one context of its run (the
// CLI in main, the window one per batch, with a copy of its settings), so
// that a block comment left open at the end of one file covers the start of
// the next one of that run. Sinks read the state during a listing; only
// List changes it.
class Context {
 public:
  explicit Context(const ProcessOptions& options = {}) : options_(options) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const ProcessOptions& Options() const { return options_; }

  // Carried from one file to the next.
  bool InBlockComment() const { return state_.Scan.InBlockComment; }
  void SetInBlockComment(bool open) { state_.Scan.InBlockComment = open; }

  // The file being listed (or the last one listed).
  const BStakes& Stakes() const { return state_.Stakes; }
  int64_t BraceBalance() const { return balance_; }

  // Lists `src`, named `path`, through `sink`: BeginFile, every line's
  // events, EndFile. Returns 0 or the errno of a failed read (the events of
  // what was read are delivered all the same). Defined in engine/run.h.
  template <ByteSource Source, EventSink Sink>
  int List(Source& src, std::string_view path, Sink& sink);

  // Scratch for the listing writer of this run's files.
  std::string& WriteBuffer() { return write_buffer_; }
  // Gives back a read buffer grown past `limit` for a long line.
  void TrimScratch(size_t limit) {
    if (read_buffer_.size() > limit) read_buffer_ = ScratchBuffer();
  }

 private:
  const ProcessOptions options_;
  SplitState state_;
  int64_t balance_ = 0;
  ScratchBuffer read_buffer_;
  BlockMasks masks_;  // of the read block being listed
  std::string write_buffer_;
};

}  // namespace nestmark

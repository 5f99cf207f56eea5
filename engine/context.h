// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The processing context: the settings and the state that the engine keeps
// between lines and between files.
#pragma once

#include <cstdint>
#include <string>

#include "engine/block_masks.h"
#include "engine/block_state.h"
#include "engine/diagnostics.h"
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

// Everything one run of listings keeps from line to line and from file to
// file. Each front end owns the one context of its run (the CLI in main, the
// window as a member), so that a block comment left open at the end of one
// file covers the start of the next one of that run.
struct Context {
  ProcessOptions Options;
  ScanState Scan;
  BStakes Stakes;  // the current file's branch states
  int64_t BraceBalance = 0;
  // When set, follows every file listed and keeps the findings of the last.
  StructureWatch* Watch = nullptr;

  // Scratch reused from file to file, so the steady state allocates nothing.
  ScratchBuffer ReadBuffer;
  std::string WriteBuffer;
  BlockMasks Masks;  // of the read block being listed
};

}  // namespace nestmark

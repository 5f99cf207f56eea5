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
#include "engine/c_scan.h"
#include "engine/events.h"
#include "engine/scratch_buffer.h"

namespace nestmark {

// Which braces are structure. kListing: the listing's own rules (comments
// and '{'-between-quotes alone hide a brace, directives by keywords
// anywhere in the line, every #elif forks). kC: C's (literals, line
// continuations, directives by name, one chain per conditional).
enum class Rules : unsigned char { kListing, kC };

struct ProcessOptions {
  unsigned char MarkerChar = ':';
  int SpaceCount = 0;
  // Keeps each line's leading whitespace in its first piece instead of
  // dropping it.
  bool KeepIndent = false;
  // How every listing line ends, LF bytes inside a line included.
  enum class LineEnd : unsigned char { kCrLf, kLf } LineEnds = LineEnd::kCrLf;
  // The rules the listing is made by, and those that the findings and the
  // views describe the structure by.
  Rules ListingRules = Rules::kListing;
  Rules StructureRules = Rules::kC;
  // Puts the source line number in front of every body line of the
  // listing (see ListingSink); off, the listing keeps its format.
  bool LineNumbers = false;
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

// One walk over a file under one set of rules, as its sinks read it.
class ListState {
 public:
  explicit ListState(const ProcessOptions& options, Rules rules)
      : options_(options), rules_(rules) {
    split_.Stakes.SetFloor(rules == Rules::kC);
  }
  ListState(const ListState&) = delete;
  ListState& operator=(const ListState&) = delete;

  const ProcessOptions& Options() const { return options_; }
  Rules rules() const { return rules_; }
  const BStakes& Stakes() const { return split_.Stakes; }
  // The listing rules' raw balance (every brace of every byte read), or
  // under C rules the depth at the end, once the file is listed: the
  // structure's opens less its closes along the branches taken last.
  int64_t BraceBalance() const { return balance_; }
  // A block comment is open (at the end of the file, once it is listed).
  bool InBlockComment() const {
    return rules_ == Rules::kC ? c_.InComment() : split_.Scan.InBlockComment;
  }

 private:
  friend class Context;
  const ProcessOptions& options_;
  const Rules rules_;
  SplitState split_;
  CScan c_;
  int64_t balance_ = 0;
};

// One run of listings. Each front end owns the one context of its run (the
// CLI in main, the window one per batch, with a copy of its settings), so
// that under the listing's rules a block comment left open at the end of
// one file covers the start of the next one of that run; under C rules
// every file starts afresh. Sinks read the state of their walk during a
// listing; List changes it, and a front end only sets the carried comment
// state between files.
class Context {
 public:
  explicit Context(const ProcessOptions& options = {})
      : options_(options),
        listing_(options_, Rules::kListing),
        c_(options_, Rules::kC) {}
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  const ProcessOptions& Options() const { return options_; }

  // Carried from one file to the next, under the listing's rules.
  bool InBlockComment() const { return listing_.split_.Scan.InBlockComment; }
  void SetInBlockComment(bool open) {
    listing_.split_.Scan.InBlockComment = open;
  }

  // The file being listed (or the last one listed), under each rule set.
  const ListState& State(Rules rules) const {
    return rules == Rules::kC ? c_ : listing_;
  }
  const BStakes& Stakes() const { return listing_.Stakes(); }
  int64_t BraceBalance() const { return listing_.BraceBalance(); }

  // Lists `src`, named `path`, through `sink` under `rules`: BeginFile,
  // every line's events, EndFile. Returns 0 or the errno of a failed read
  // (the events of what was read are delivered all the same). Defined in
  // engine/run.h.
  template <ByteSource Source, EventSink Sink>
  int List(Source& src, std::string_view path, Sink& sink,
           Rules rules = Rules::kListing);
  // The same, in one read, to two streams under two sets of rules.
  template <ByteSource Source, EventSink First, EventSink Second>
  int List(Source& src, std::string_view path, First& first, Rules first_rules,
           Second& second, Rules second_rules);

  // Scratch for the listing writer of this run's files.
  std::string& WriteBuffer() { return write_buffer_; }
  // Gives back a read buffer grown past `limit` for a long line.
  void TrimScratch(size_t limit) {
    if (read_buffer_.size() > limit) read_buffer_ = ScratchBuffer();
  }

 private:
  template <class Walks>
  int Read(ByteSource auto& src, Walks& walks, int64_t& raw_balance);

  const ProcessOptions options_;
  ListState listing_;
  ListState c_;
  ScratchBuffer read_buffer_;
  BlockMasks masks_;  // of the read block being listed
  CByteMasks c_masks_;  // its C bytes, for the C walk
  std::string c_dropped_;  // for the C walk, what a NUL cut off a line
  std::string write_buffer_;
};

}  // namespace nestmark

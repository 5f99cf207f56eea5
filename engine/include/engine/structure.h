// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A file's structure, recorded from the event stream in the same pass that
// writes its listing: every block with where it opens and closes, every
// conditional with its directive lines, the branch state each line is in.
// Views and outputs are built on it; it knows none of them.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>
#include <vector>

#include "engine/block_state.h"
#include "engine/events.h"

namespace nestmark {

// One opening of a block. Alternative branches that open "the same" block
// (two function heads under #ifdef/#else) make two of them: the one in the
// branch that a restore throws away ends there.
struct StructureBlock {
  int64_t open_line = 0;    // 1 for the first line of the file
  int64_t open_column = 0;  // of its '{', 1 for a line's first byte
  int64_t last_line = 0;    // the last line with a piece inside it
  int64_t closed_line = 0;  // of the last brace that closed it; 0: none
  int64_t closed_column = 0;
  int32_t parent = -1;  // the block it opened in; -1 at the outermost level
  int32_t depth = 0;    // 1 at the outermost level
  // The branch it opened in: a conditional (-1: none) and the branch's
  // ordinal there (0 for the first).
  int32_t conditional = -1;
  int32_t branch = 0;
  int64_t number = 0;  // its number in the markers

  // The last line that folding it hides: a closing brace's line stays in
  // view, so that "} else {" keeps its own fold. Not above open_line.
  int64_t FoldEnd() const {
    int64_t end = closed_line == last_line ? last_line - 1 : last_line;
    return end > open_line ? end : open_line;
  }
};

// One fork of the branch states and what became of it: the lines of the
// directive that forked, of every restore, and of the merge (when there was
// one), in order.
struct StructureConditional {
  std::vector<int64_t> lines;
  // Of each branch, in the order of `lines` (the merge begins none).
  std::vector<BranchActivity> activity;
  bool merged = false;
  int32_t conditional = -1;  // the branch it began in, as for a block
  int32_t branch = 0;
};

// A block comment, by byte offsets in the source: from its "/*" to its
// "*/", or to the end of the text the walk read when it is not closed.
struct StructureComment {
  int64_t begin = 0;
  int64_t end = 0;
  bool closed = false;
};

// The line being listed, as the sinks after the recorder see it.
struct StructureLine {
  int64_t number = 0;
  int64_t source_at = 0;  // the byte offset of begin in the source
  const char* begin = nullptr;  // the line as listed, up to any NUL
  const char* end = nullptr;    // set at LineEnd
  int64_t slot = 0;     // the branch slot in use (0: outside conditionals)
  int64_t ordinal = 0;  // 0 for a conditional's first branch, then 1, 2, ...
  DirectiveAction directive = DirectiveAction::kNone;
  size_t pieces = 0;  // handed on so far
  size_t offset = 0;  // of the last piece handed on, in the line
};

// Follows one file through the engine's events and keeps its structure.
// Sinks placed after it in a Fanout read line() for the line's state.
class StructureRecorder {
 public:
  // Takes the blocks a recorder gives up (GiveBlocksTo), in the order they
  // opened, each once nothing in the file can change it any more.
  class BlockSink {
   public:
    virtual ~BlockSink() = default;
    // `b` has no last_line (0); its index is the count of blocks before.
    virtual void Block(const StructureBlock& b) = 0;
    // Told now and then, as the blocks waiting to be given up grow: the
    // bytes they hold.
    virtual void Holding(size_t) {}
  };

  // Whether `comments` is kept (off: left empty, sparing the search for
  // each comment's end).
  explicit StructureRecorder(bool keep_comments = false)
      : keep_comments_(keep_comments) {}
  // From the next BeginFile on, with `sink` set: each block goes to it as
  // soon as no branch state holds it (nor one of the blocks opened in it)
  // and every block before it went, and `blocks` keeps only those not yet
  // gone; the pieces (piece_blocks, line_pieces) and the profile are not
  // kept. Memory then follows the blocks open, not the file. nullptr: keep
  // everything.
  void GiveBlocksTo(BlockSink* sink) { sink_ = sink; }
  void BeginFile(std::string_view path, const ListState& ctx);
  void Dropped(const char*, const char*) { line_dropped_ = true; }
  void LineStart(const char* b, int64_t number, int64_t offset) {
    line_dropped_ = false;
    line_.number = number;
    line_.source_at = offset;
    line_.begin = line_.end = b;
    line_.directive = DirectiveAction::kNone;
    line_.pieces = 0;
    ++lines_;
    if (!sink_) line_pieces.push_back(0);
    if (comment_from_) comment_from_ = b;
  }
  void Directive(const DirectiveLine& d);
  void Piece(std::string_view marker, const char* b, const char* e);
  void Opened(const char* at);
  void Closed(const char* at);
  void CommentOpened(const char* at);
  void Note(NoteKind, const char*) {}
  void LineEnd(const char* e) {
    line_.end = e;
    if (comment_from_) [[unlikely]]
      CommentLineEnd(e);
  }
  // After the last line: every block's last line and the depth profile.
  void EndFile();

  const StructureLine& line() const { return line_; }

  // The source's lines as `wc -l` counts them, plus a last line without its
  // newline: the empty line a listing shows after a final newline is none
  // (a source with no byte has one line, as its page shows). After EndFile.
  int64_t SourceLines() const {
    const int64_t lines = lines_;
    const bool empty_last = line_.begin == line_.end && !line_dropped_;
    return empty_last && lines > 1 ? lines - 1 : lines;
  }

  // How many blocks the file opened, given up or not.
  int64_t BlockCount() const {
    return sink_ ? given_ + static_cast<int64_t>(window_.size())
                 : static_cast<int64_t>(blocks.size());
  }

  // Every block, without a BlockSink (with one: empty).
  std::vector<StructureBlock> blocks;
  std::vector<StructureConditional> conditionals;
  std::vector<StructureComment> comments;
  // For every piece of the file in order, its innermost block (-1: none).
  std::vector<int32_t> piece_blocks;
  // For every line, how many pieces it has.
  std::vector<uint32_t> line_pieces;
  int64_t deepest = 0;
  // The deepest nesting in each of kProfileBuckets equal stretches of lines.
  static constexpr size_t kProfileBuckets = 48;
  std::vector<int32_t> profile;

 private:
  bool line_dropped_ = false;  // bytes past a NUL on the current line
  struct Slot {
    int32_t top = -1;          // innermost block of the slot's state
    int64_t ordinal = 0;       // its branch ordinal
    int32_t conditional = -1;  // the conditional it belongs to
    bool kept = false;         // a branch kept for the merge (C rules)
    int32_t kept_top = -1;
  };
  Slot& Active();
  StructureBlock& At(int32_t b) {
    return sink_ ? window_[static_cast<size_t>(b - given_)]
                 : blocks[static_cast<size_t>(b)];
  }
  // With a BlockSink, each block kept counts what holds it: the slots whose
  // state it tops (or that kept it for their merge) and the blocks opened
  // in it that are held themselves. Hold and Drop count one more or less;
  // a block that nothing holds is never held again, since a state only
  // ever comes back from another slot. The count lives in the block's
  // last_line, which is not worked out with a sink.
  void Hold(int32_t b) {
    if (sink_ && b >= 0) ++At(b).last_line;
  }
  void Drop(int32_t b);
  // Moves a slot's state to `top`.
  void SetTop(int32_t& slot_top, int32_t top) {
    Hold(top);
    Drop(slot_top);
    slot_top = top;
  }
  // Lets go of a slot that is no longer in use.
  void DropSlot(Slot& s);
  // Hands on the blocks at the front that nothing holds.
  void GiveUp();
  // Ends the open comment at the first "*/" in [from, e) of this line.
  bool CloseComment(const char* from, const char* e);
  void CommentLineEnd(const char* e);
  const ListState* ctx_ = nullptr;
  bool keep_comments_;
  // Where the search for the open comment's "*/" goes on; null: none open.
  const char* comment_from_ = nullptr;
  StructureLine line_;
  std::vector<Slot> slots_;
  int64_t lines_ = 0;
  BlockSink* sink_ = nullptr;
  int32_t given_ = 0;  // blocks handed to sink_ this file
  // With a sink, the blocks from the first not given up on; a deque, so
  // that neither growing nor giving up copies them.
  std::deque<StructureBlock> window_;
};

// The recorder keeps no marker text: alone with the watches it spares the
// walk formatting them.
template <>
inline constexpr bool kReadsMarkers<StructureRecorder> = false;

}  // namespace nestmark

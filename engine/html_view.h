// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What a file's structural view needs from the engine, gathered in the same
// pass that writes its listing: every line with its pieces and markers, the
// branch state each line is in, and every block with the lines it spans.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/block_state.h"
#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/file_processor.h"
#include "engine/line_splitter.h"
#include "engine/listing_writer.h"
#include "engine/source_reader.h"

namespace nestmark {

// One opening of a block. Alternative branches that open "the same" block
// (two function heads under #ifdef/#else) make two of them: the one in the
// branch that a restore throws away ends there.
struct ViewBlock {
  int64_t open_line = 0;  // 1 for the first line of the file
  int64_t last_line = 0;  // the last line with a piece inside it
  int64_t closed_line =
      0;                // the line of the last brace that closed it; 0: none
  int32_t parent = -1;  // the block it opened in; -1 at the outermost level
  int32_t depth = 0;    // 1 at the outermost level

  // The last line that folding it hides: a closing brace's line stays in
  // view, so that "} else {" keeps its own fold. Not above open_line.
  int64_t FoldEnd() const {
    int64_t end = closed_line == last_line ? last_line - 1 : last_line;
    return end > open_line ? end : open_line;
  }
};

// One line, complete, as the page writer receives it.
struct ViewLine {
  int64_t number = 0;
  const char* begin = nullptr;  // the line as listed, up to any NUL
  const char* end = nullptr;
  // What a NUL cut off (the NUL first), at most kMaxDropped bytes of it.
  std::string_view dropped;
  bool dropped_cut = false;  // there was more
  int64_t slot = 0;          // the branch slot in use (0: outside conditionals)
  int64_t ordinal = 0;  // 0 for a conditional's first branch, then 1, 2, ...
  BStakes::Action directive = BStakes::Action::kNone;
  size_t pieces = 0;  // handed on so far
};

// Follows one file through the engine's events and keeps its structure.
// Pieces and lines are handed on as they come; only numbers are kept for the
// whole file.
class ViewRecorder {
 public:
  void Start();
  void BeginLine(const char* b, const char* e, std::string_view dropped,
                 bool dropped_cut);
  void BeforeDirective(const Context& ctx, BStakes::Action action);
  // A piece that begins at b; returns its offset in the line.
  size_t Piece(const Context& ctx, const char* b);
  void Opened(const Context& ctx);
  void Closed(const Context& ctx);
  const ViewLine& line() const { return line_; }
  // After the last line: every block's last line and the depth profile.
  void Finish();

  std::vector<ViewBlock> blocks;
  // For every piece of the file in order, its innermost block (-1: none).
  std::vector<int32_t> piece_blocks;
  // For every line, how many pieces it has.
  std::vector<uint32_t> line_pieces;
  int64_t deepest = 0;
  // The deepest nesting in each of kProfileBuckets equal stretches of lines.
  static constexpr size_t kProfileBuckets = 48;
  std::vector<int32_t> profile;

 private:
  int32_t& Top(const Context& ctx);
  ViewLine line_;
  std::vector<int32_t> tops_;      // innermost block of each slot's state
  std::vector<int64_t> ordinals_;  // branch ordinal of each slot
};

namespace view_detail {

// The listing's sink with the view and the structure watch looking on.
template <class Lines, bool kListing>
struct Sink {
  Context& ctx;
  ListingWriter* out;
  StructureWatch& watch;
  ViewRecorder& rec;
  Lines& lines;
  void Piece(std::string_view marker, const char* b, const char* e) {
    if constexpr (kListing) out->Piece(marker, b, e);
    const size_t offset = rec.Piece(ctx, b);
    lines.Piece(rec.line(), marker, offset);
  }
  void BeforeDirective(BStakes::Action a) {
    watch.BeforeDirective(ctx, a);
    rec.BeforeDirective(ctx, a);
  }
  void Opened() {
    watch.Opened(ctx);
    rec.Opened(ctx);
  }
  void Closed() {
    watch.Closed(ctx);
    rec.Closed(ctx);
  }
  void CommentOpened() { watch.CommentOpened(); }
};

template <class Lines, bool kListing>
struct LineFeed {
  static constexpr size_t kMaxDropped = 4096;
  Sink<Lines, kListing>& sink;
  Lines& lines;
  std::string dropped;  // of the line that comes next
  bool dropped_cut = false;
  void DroppedAfterNul(const char* b, const char* e) {
    size_t room = kMaxDropped - std::min(kMaxDropped, dropped.size());
    size_t n = static_cast<size_t>(e - b);
    dropped_cut |= n > room;
    dropped.append(b, std::min(n, room));
  }
  void operator()(const char* b, const char* e) {
    sink.watch.NewLine();
    sink.rec.BeginLine(b, e, dropped, dropped_cut);
    SplitLineInto(sink.ctx, b, e, sink);
    lines.EndLine(sink.rec.line());
    dropped.clear();
    dropped_cut = false;
  }
};

template <bool kListing, class Lines>
int Run(Context& ctx, int fd, const std::string& path, ListingWriter* out,
        StructureWatch& watch, ViewRecorder& rec, Lines& lines) {
  ctx.BraceBalance = 0;
  ctx.Stakes.Reset();
  if constexpr (kListing) WriteListingHeader(*out, path);
  watch.Start(ctx.Scan.InBlockComment);
  rec.Start();
  Sink<Lines, kListing> sink{ctx, out, watch, rec, lines};
  LineFeed<Lines, kListing> feed{sink, lines, {}, false};
  int error = ReadLines(fd, ctx.ReadBuffer, ctx.BraceBalance, feed);
  watch.Finish(ctx);
  rec.Finish();
  if constexpr (kListing) WriteListingTrailer(*out, ctx.BraceBalance, path);
  return error;
}

}  // namespace view_detail

// Lists the source open at `fd` for its view: every piece goes to
// `lines.Piece(const ViewLine&, marker, offset)` (the marker view is valid
// during the call only) and every line, once complete, to
// `lines.EndLine(const ViewLine&)`; the structure goes to
// `rec`, the findings to `watch`, and, when `out` is set, the very same
// listing that WriteListing writes. Returns 0 or the errno of a failed read.
template <class Lines>
int ListForView(Context& ctx, int fd, const std::string& path,
                ListingWriter* out, StructureWatch& watch, ViewRecorder& rec,
                Lines& lines) {
  return out ? view_detail::Run<true>(ctx, fd, path, out, watch, rec, lines)
             : view_detail::Run<false>(ctx, fd, path, out, watch, rec, lines);
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/html_view.h"

#include <algorithm>

namespace nestmark {

// Each slot's state is mirrored by the innermost block it holds open; a
// block knows the block it opened in, so a whole stack is one number and a
// fork, restore or merge copies one number, as the engine copies a state.

void ViewRecorder::Start() {
  blocks.clear();
  piece_blocks.clear();
  line_pieces.clear();
  profile.clear();
  deepest = 0;
  line_ = ViewLine{};
  tops_.assign(1, -1);
  ordinals_.assign(1, 0);
}

int32_t& ViewRecorder::Top(const Context& ctx) {
  size_t cur = static_cast<size_t>(ctx.Stakes.Current());
  if (tops_.size() <= cur) {  // never, while the mirror keeps in step
    tops_.resize(cur + 1, -1);
    ordinals_.resize(cur + 1, 0);
  }
  return tops_[cur];
}

void ViewRecorder::BeginLine(const char* b, const char* e,
                             std::string_view dropped, bool dropped_cut) {
  line_.number++;
  line_.begin = b;
  line_.end = e;
  line_.dropped = dropped;
  line_.dropped_cut = dropped_cut;
  line_.directive = BStakes::Action::kNone;
  line_.pieces = 0;
  line_pieces.push_back(0);
}

void ViewRecorder::BeforeDirective(const Context& ctx, BStakes::Action action) {
  line_.directive = action;
  const size_t cur = static_cast<size_t>(ctx.Stakes.Current());
  Top(ctx);
  switch (action) {
    case BStakes::Action::kFork:
      tops_.resize(cur + 2);
      ordinals_.resize(cur + 2);
      tops_[cur + 1] = tops_[cur];
      ordinals_[cur + 1] = 0;
      break;
    case BStakes::Action::kRestore:
      if (cur == 0) break;
      tops_[cur] = tops_[cur - 1];
      ++ordinals_[cur];
      break;
    case BStakes::Action::kMerge:
      if (cur == 0) break;
      tops_[cur - 1] = tops_[cur];
      break;
    case BStakes::Action::kNone: break;
  }
}

size_t ViewRecorder::Piece(const Context& ctx, const char* b) {
  if (line_.pieces++ == 0) {  // the state after the line's directive
    line_.slot = ctx.Stakes.Current();
    Top(ctx);
    line_.ordinal = ordinals_[static_cast<size_t>(line_.slot)];
  }
  piece_blocks.push_back(Top(ctx));
  ++line_pieces.back();
  return static_cast<size_t>(b - line_.begin);
}

void ViewRecorder::Opened(const Context& ctx) {
  const int64_t depth = ctx.Stakes.Active().Depth();
  int32_t& top = Top(ctx);
  if (depth < 1) return;  // a number used up below the outermost level
  ViewBlock b;
  b.open_line = line_.number;
  b.parent = depth > 1 ? top : -1;
  b.depth = static_cast<int32_t>(depth);
  top = static_cast<int32_t>(blocks.size());
  blocks.push_back(b);
  deepest = std::max(deepest, depth);
}

void ViewRecorder::Closed(const Context& ctx) {
  int32_t& top = Top(ctx);
  if (ctx.Stakes.Active().Depth() < 0 || top < 0) {
    top = -1;
    return;
  }
  ViewBlock& b = blocks[static_cast<size_t>(top)];
  b.closed_line = line_.number;
  top = b.parent;
}

void ViewRecorder::Finish() {
  // A block's last line is the last line where it is on the stack of some
  // piece. Going backwards, the first sighting is the last; once a block is
  // seen, so are the blocks around it, so each is visited once.
  size_t piece = piece_blocks.size();
  for (size_t line = line_pieces.size(); line-- > 0;) {
    for (uint32_t k = 0; k < line_pieces[line]; ++k) {
      for (int32_t b = piece_blocks[--piece];
           b >= 0 && blocks[static_cast<size_t>(b)].last_line == 0;
           b = blocks[static_cast<size_t>(b)].parent)
        blocks[static_cast<size_t>(b)].last_line =
            static_cast<int64_t>(line) + 1;
    }
  }
  for (ViewBlock& b : blocks)
    if (b.last_line == 0) b.last_line = b.open_line;

  // The depth profile: the deepest piece in each stretch of lines.
  const size_t lines = line_pieces.size();
  const size_t buckets = std::min(kProfileBuckets, lines);
  profile.assign(buckets, 0);
  piece = 0;
  for (size_t line = 0; line < lines; ++line) {
    int32_t d = 0;
    for (uint32_t k = 0; k < line_pieces[line]; ++k, ++piece) {
      int32_t b = piece_blocks[piece];
      if (b >= 0) d = std::max(d, blocks[static_cast<size_t>(b)].depth);
    }
    int32_t& slot = profile[line * buckets / lines];
    slot = std::max(slot, d);
  }
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/structure.h"

#include <algorithm>

#include "engine/context.h"

namespace nestmark {

// Each slot's state is mirrored by the innermost block it holds open; a
// block knows the block it opened in, so a whole stack is one number and a
// fork, restore or merge copies one number, as the engine copies a state.

namespace {

// Empties `v`, and gives its memory back when a large file left it large:
// one recorder per thread lists file after file, and keeping the largest
// file's capacity on every thread would add up.
template <class T>
void Reset(std::vector<T>& v) {
  constexpr size_t kKeepBytes = 256 << 10;
  if (v.capacity() * sizeof(T) > kKeepBytes)
    std::vector<T>().swap(v);
  else
    v.clear();
}

}  // namespace

void StructureRecorder::BeginFile(std::string_view, const ListState& ctx) {
  ctx_ = &ctx;
  Reset(blocks);
  Reset(conditionals);
  Reset(comments);
  comment_from_ = nullptr;
  Reset(piece_blocks);
  Reset(line_pieces);
  profile.clear();
  deepest = 0;
  line_ = StructureLine{};
  line_dropped_ = false;
  slots_.assign(1, Slot{});
  lines_ = 0;
  given_ = 0;
  std::deque<StructureBlock>().swap(window_);
}

void StructureRecorder::Drop(int32_t b) {
  if (!sink_) return;
  // A block let go of lets go of the block it opened in.
  bool front = false;
  while (b >= 0 && --At(b).last_line == 0) {
    front |= b == given_;
    b = At(b).parent;
  }
  if (front) GiveUp();
}

void StructureRecorder::DropSlot(Slot& s) {
  Drop(s.top);
  if (s.kept) Drop(s.kept_top);
  s = Slot{};
}

void StructureRecorder::GiveUp() {
  while (!window_.empty() && window_.front().last_line == 0) {
    sink_->Block(window_.front());
    window_.pop_front();
    ++given_;
  }
}

StructureRecorder::Slot& StructureRecorder::Active() {
  size_t cur = static_cast<size_t>(ctx_->Stakes().Current());
  if (slots_.size() <= cur) slots_.resize(cur + 1);  // never, while in step
  return slots_[cur];
}

bool StructureRecorder::CloseComment(const char* from, const char* e) {
  const std::string_view rest(from, static_cast<size_t>(e - from));
  const size_t close = rest.find("*/");
  if (close == std::string_view::npos) return false;
  StructureComment& c = comments.back();
  c.end = line_.source_at + (from - line_.begin) + static_cast<int64_t>(close);
  c.closed = true;
  comment_from_ = nullptr;
  return true;
}

void StructureRecorder::CommentOpened(const char* at) {
  if (!keep_comments_) return;
  // One that opens on the same line as the last ended closes it before.
  if (comment_from_) CloseComment(comment_from_, at);
  const int64_t begin = line_.source_at + (at - line_.begin);
  comments.push_back({begin, begin, false});
  // A '*' alone: the "/*" began with a '/' before a backslash-newline.
  comment_from_ = at + (*at == '*' ? 1 : 2);
}

void StructureRecorder::CommentLineEnd(const char* e) {
  if (comment_from_ > e || CloseComment(comment_from_, e)) return;
  StructureComment& c = comments.back();
  if (ctx_->rules() == Rules::kC && !ctx_->InBlockComment()) {
    // Ended out of sight: by a '/' at the line's start, its '*' before a
    // backslash-newline, or past a NUL.
    const int64_t end = line_.source_at + (e - line_.begin);
    c.end = c.begin < line_.source_at ? line_.source_at : end;
    c.closed = true;
    comment_from_ = nullptr;
    return;
  }
  c.end = line_.source_at + (e - line_.begin);
}

void StructureRecorder::Directive(const DirectiveLine& d) {
  const DirectiveAction action = d.action();
  line_.directive = action;
  Active();
  const size_t cur = static_cast<size_t>(ctx_->Stakes().Current());
  switch (action) {
    case DirectiveAction::kFork: {
      const Slot from = slots_[cur];
      while (slots_.size() > cur + 1) {
        DropSlot(slots_.back());
        slots_.pop_back();
      }
      slots_.resize(cur + 2);
      Hold(from.top);
      StructureConditional c;
      c.lines.push_back(line_.number);
      c.activity.push_back(d.activity());
      c.conditional = from.conditional;
      c.branch = static_cast<int32_t>(from.ordinal);
      slots_[cur + 1] = Slot{
          from.top, 0, static_cast<int32_t>(conditionals.size()), false, -1};
      conditionals.push_back(std::move(c));
      break;
    }
    case DirectiveAction::kKeepRestore:
      if (cur == 0) break;
      if (!slots_[cur].kept) {
        slots_[cur].kept = true;
        slots_[cur].kept_top = slots_[cur].top;
        Hold(slots_[cur].kept_top);
      }
      [[fallthrough]];
    case DirectiveAction::kRestore:
      if (cur == 0) break;
      SetTop(slots_[cur].top, slots_[cur - 1].top);
      ++slots_[cur].ordinal;
      if (slots_[cur].conditional >= 0) {
        StructureConditional& c =
            conditionals[static_cast<size_t>(slots_[cur].conditional)];
        c.lines.push_back(line_.number);
        c.activity.push_back(d.activity());
      }
      break;
    case DirectiveAction::kMerge: {
      if (cur == 0) break;
      if (slots_[cur].conditional >= 0) {
        StructureConditional& c =
            conditionals[static_cast<size_t>(slots_[cur].conditional)];
        c.lines.push_back(line_.number);
        c.merged = true;
      }
      SetTop(slots_[cur - 1].top,
             slots_[cur].kept ? slots_[cur].kept_top : slots_[cur].top);
      // Its slot is made afresh by the next fork.
      DropSlot(slots_[cur]);
      break;
    }
    case DirectiveAction::kNone: break;
  }
}

void StructureRecorder::Piece(std::string_view, const char* b, const char*) {
  Slot& s = Active();
  if (line_.pieces++ == 0) {  // the state after the line's directive
    line_.slot = ctx_->Stakes().Current();
    line_.ordinal = s.ordinal;
  }
  line_.offset = static_cast<size_t>(b - line_.begin);
  if (sink_) return;
  piece_blocks.push_back(s.top);
  ++line_pieces.back();
}

void StructureRecorder::Opened(const char* at) {
  const int64_t depth = ctx_->Stakes().Active().Depth();
  Slot& s = Active();
  if (depth < 1) return;  // a number used up below the outermost level
  StructureBlock b;
  b.open_line = line_.number;
  b.open_column = at - line_.begin + 1;
  b.parent = depth > 1 ? s.top : -1;
  b.depth = static_cast<int32_t>(depth);
  b.conditional = s.conditional;
  b.branch = static_cast<int32_t>(s.ordinal);
  b.number = ctx_->Stakes().Active().Innermost();
  const auto index = static_cast<int32_t>(BlockCount());
  if (sink_) {
    window_.push_back(b);
    Hold(b.parent);
    SetTop(s.top, index);
    if (window_.size() % 4096 == 0)
      sink_->Holding(window_.size() * sizeof(StructureBlock));
  } else {
    s.top = index;
    blocks.push_back(b);
  }
  deepest = std::max(deepest, depth);
}

void StructureRecorder::Closed(const char* at) {
  Slot& s = Active();
  if (ctx_->Stakes().Active().Depth() < 0 || s.top < 0) {
    SetTop(s.top, -1);
    return;
  }
  StructureBlock& b = At(s.top);
  b.closed_line = line_.number;
  b.closed_column = at - line_.begin + 1;
  SetTop(s.top, b.parent);
}

void StructureRecorder::EndFile() {
  if (sink_) {
    // Every state ends with the file.
    for (Slot& s : slots_) DropSlot(s);
    GiveUp();
    return;
  }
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
  for (StructureBlock& b : blocks)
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

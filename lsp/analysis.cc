// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/analysis.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "engine/byte_source.h"
#include "engine/c_findings.h"
#include "engine/run.h"

namespace nestmark::lsp {

namespace {

// Places pieces, block numbers and comments; runs after the recorder.
class Placer : public QuietSink {
 public:
  explicit Placer(Analysis& a) : a_(a) {}
  void BeginFile(std::string_view, const ListState& state) { state_ = &state; }
  void LineStart(const char* b, int64_t, int64_t offset) {
    begin_ = b;
    offset_ = static_cast<size_t>(offset);
    a_.core_starts.push_back(offset_);
    a_.line_pieces.push_back(a_.piece_begins.size());
  }
  void Piece(std::string_view, const char* b, const char*) {
    a_.piece_begins.push_back(offset_ + static_cast<size_t>(b - begin_));
  }
  void Opened(const char*) {
    while (a_.numbers.size() < a_.rec.blocks.size())
      a_.numbers.push_back(state_->Stakes().Active().Innermost());
  }
  // Where each comment ends is looked up in the text afterwards: the walk
  // may settle its comment state for many lines at once.
  void CommentOpened(const char* at) {
    a_.comments.push_back({offset_ + static_cast<size_t>(at - begin_), 0});
  }

 private:
  Analysis& a_;
  const ListState* state_ = nullptr;
  const char* begin_ = nullptr;
  size_t offset_ = 0;  // of the line in the text
};

// Each comment ends at the first "*/" after its "/*", within the text the
// core reads.
void CommentEnds(std::string_view text, size_t stop, Analysis& a) {
  for (BlockComment& c : a.comments) {
    const size_t from = std::min(c.begin + 2, stop);
    const size_t close = text.substr(0, stop).find("*/", from);
    c.end = close == std::string_view::npos ? stop : close;
  }
}

// Where the text the core reads ends: at a Ctrl-Z.
size_t CoreEnd(std::string_view text) {
  const void* z = memchr(text.data(), '\x1a', text.size());
  return z ? static_cast<size_t>(static_cast<const char*>(z) - text.data())
           : text.size();
}

// Heads in alternative branches that open one body have the same number,
// parent and conditional; the one that was closed lends its end to the
// others.
void Partners(Analysis& a) {
  const auto& blocks = a.rec.blocks;
  a.partner.assign(blocks.size(), -1);
  std::map<std::tuple<int32_t, int32_t, int64_t>, int32_t> last;
  for (size_t i = 0; i < blocks.size(); ++i) {
    const StructureBlock& b = blocks[i];
    if (b.conditional < 0) continue;
    auto [it, fresh] =
        last.try_emplace(std::make_tuple(b.conditional, b.parent, a.numbers[i]),
                         static_cast<int32_t>(i));
    if (fresh) continue;
    const auto j = static_cast<size_t>(it->second);
    if (blocks[j].branch == b.branch) {
      it->second = static_cast<int32_t>(i);
      continue;
    }
    a.partner[i] = static_cast<int32_t>(j);
    if (a.partner[j] < 0) a.partner[j] = static_cast<int32_t>(i);
    it->second = static_cast<int32_t>(i);
  }
}

}  // namespace

size_t Analysis::CoreOffset(int64_t line, int64_t column) const {
  if (line < 1 || core_starts.empty()) return 0;
  const size_t i =
      std::min(static_cast<size_t>(line - 1), core_starts.size() - 1);
  return core_starts[i] + static_cast<size_t>(column > 1 ? column - 1 : 0);
}

size_t Analysis::PieceAt(size_t offset) const {
  auto it = std::upper_bound(piece_begins.begin(), piece_begins.end(), offset);
  if (it == piece_begins.begin()) return piece_begins.empty() ? SIZE_MAX : 0;
  return static_cast<size_t>(it - piece_begins.begin()) - 1;
}

int32_t Analysis::BlockAt(size_t offset) const {
  const size_t p = PieceAt(offset);
  return p < rec.piece_blocks.size() ? rec.piece_blocks[p] : -1;
}

std::string Analysis::Marker(size_t piece, unsigned char marker_char,
                             size_t max_levels) const {
  std::vector<int64_t> chain;
  size_t levels = 0;
  if (piece < rec.piece_blocks.size())
    for (int32_t b = rec.piece_blocks[piece]; b >= 0;
         b = rec.blocks[static_cast<size_t>(b)].parent)
      if (levels++ < max_levels)
        chain.push_back(numbers[static_cast<size_t>(b)]);
  std::string out = levels > max_levels ? "…" : "";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    out += std::to_string(*it);
    out += static_cast<char>(marker_char);
  }
  return out;
}

void Analyze(Context& ctx, std::string_view text, Rules rules, Analysis& a) {
  a.findings.clear();
  a.numbers.clear();
  a.piece_begins.clear();
  a.line_pieces.clear();
  a.comments.clear();
  a.core_starts.clear();  // the walk's line starts
  const size_t stop = CoreEnd(text);
  ctx.SetInBlockComment(false);  // every document starts afresh
  MemorySource src(text);
  Placer placer(a);
  auto run = [&](auto& watch) {
    Fanout sinks(a.rec, placer, watch);
    ctx.List(src, "", sinks, rules);
    a.findings = std::move(watch.findings);
  };
  if (rules == Rules::kC) {
    CStructureWatch watch;
    run(watch);
  } else {
    StructureWatch watch;
    run(watch);
  }
  CommentEnds(text, stop, a);
  Partners(a);
}

}  // namespace nestmark::lsp

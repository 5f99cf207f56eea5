// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/analysis.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <tuple>

#include "engine/branch_reason.h"
#include "engine/byte_source.h"
#include "engine/c_findings.h"
#include "engine/configured_activity.h"
#include "engine/run.h"

namespace nestmark::lsp {

namespace {

// Places pieces; runs after the recorder.
class Placer : public QuietSink {
 public:
  explicit Placer(Analysis& a) : a_(a) {}
  void LineStart(const char* b, int64_t, int64_t offset) {
    begin_ = b;
    offset_ = static_cast<size_t>(offset);
    a_.core_starts.push_back(offset_);
    // The piece count so far is the index of this line's first piece, so the entry must be taken
    // before any Piece call of the line.
    a_.line_pieces.push_back(a_.piece_begins.size());
  }
  void Piece(std::string_view, const char* b, const char*) {
    // Both pointers lie in the same line, so their distance added to the line's offset gives a
    // position in the whole text: a line at 40 with a piece 3 bytes in gives 43.
    a_.piece_begins.push_back(offset_ + static_cast<size_t>(b - begin_));
  }

 private:
  Analysis& a_;
  const char* begin_ = nullptr;
  size_t offset_ = 0;  // of the line in the text
};

// Keeps each branch's answer and why, from inside a Configured stream
// whose activity it reads as each directive passes.
class Explainer : public QuietSink {
 public:
  explicit Explainer(Analysis& a) : a_(a) {}
  void Watch(const ConfiguredActivity& activity) { activity_ = &activity; }
  void LineStart(const char*, int64_t number, int64_t) { line_ = number; }
  void Directive(const DirectiveLine& d) {
    // The activity is set only when a configuration is given; without one no branch is recorded.
    if (!activity_ || !d.configured()) return;
    const DirectiveKind kind = d.kind();
    if (kind == DirectiveKind::kEndif) {
      if (!taken_.empty()) taken_.pop_back();
      return;
    }
    if (kind == DirectiveKind::kOther) return;
    const bool opens = kind == DirectiveKind::kIf ||
                       kind == DirectiveKind::kIfdef ||
                       kind == DirectiveKind::kIfndef;
    // A later branch with no open conditional gets an entry too, so that back() below is never
    // called on an empty vector.
    if (opens || taken_.empty()) taken_.push_back(0);
    const BranchActivity answer = d.activity();
    // Built before the entry is updated, so the reason sees the line of an earlier active branch,
    // or 0 if there was none, and not this branch's own line.
    const BranchAnswer b{d.hash(), d.end(), answer, activity_->LineLive(),
                         taken_.back()};
    std::string why = BranchReason(b, activity_->Known());
    if (answer == BranchActivity::kActive && taken_.back() == 0)
      taken_.back() = line_;
    if (!why.empty()) a_.branches.push_back({line_, answer, std::move(why)});
  }

 private:
  Analysis& a_;
  const ConfiguredActivity* activity_ = nullptr;
  int64_t line_ = 0;
  std::vector<int64_t> taken_;  // per open conditional
};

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
        last.try_emplace(std::make_tuple(b.conditional, b.parent, b.number),
                         static_cast<int32_t>(i));
    if (fresh) continue;
    const auto j = static_cast<size_t>(it->second);
    // A repeat within the same branch is no alternative; it just becomes the block that later
    // branches are matched with.
    if (blocks[j].branch == b.branch) {
      it->second = static_cast<int32_t>(i);
      continue;
    }
    a.partner[i] = static_cast<int32_t>(j);
    // An existing link stays. With matching blocks 4, 7 and 9 in three branches, 4 and 7 point at
    // each other and 9 points at 7.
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

// Finds the last piece that begins at or before the offset, by binary search over ascending
// begins: with 0, 5 and 9, offset 7 gives piece 1. An offset before the first piece gives 0, and
// no pieces at all give SIZE_MAX, which the bounds checks in BlockAt and Marker turn away.
size_t Analysis::PieceAt(size_t offset) const {
  auto it = std::upper_bound(piece_begins.begin(), piece_begins.end(), offset);
  if (it == piece_begins.begin()) return piece_begins.empty() ? SIZE_MAX : 0;
  return static_cast<size_t>(it - piece_begins.begin()) - 1;
}

// The binary search relies on branches being in line order, which holds because Explainer appends
// them as the directives pass. Null means nothing was recorded for that line.
const Analysis::Branch* Analysis::BranchOn(int64_t line) const {
  auto it =
      std::lower_bound(branches.begin(), branches.end(), line,
                       [](const Branch& b, int64_t l) { return b.line < l; });
  return it != branches.end() && it->line == line ? &*it : nullptr;
}

int32_t Analysis::BlockAt(size_t offset) const {
  const size_t p = PieceAt(offset);
  return p < rec.piece_blocks.size() ? rec.piece_blocks[p] : -1;
}

// Climbs from the piece's block through its parents, then writes the numbers outermost first. Past
// max_levels the innermost are kept: blocks 1, 2, 3 with a limit of 2 give the ellipsis, then 2
// and 3.
std::string Analysis::Marker(size_t piece, unsigned char marker_char,
                             size_t max_levels) const {
  std::vector<int64_t> chain;
  size_t levels = 0;
  if (piece < rec.piece_blocks.size())
    for (int32_t b = rec.piece_blocks[piece]; b >= 0;
         b = rec.blocks[static_cast<size_t>(b)].parent)
      if (levels++ < max_levels)
        chain.push_back(rec.blocks[static_cast<size_t>(b)].number);
  std::string out = levels > max_levels ? "…" : "";
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    AppendLevel(out, *it, marker_char);
  return out;
}

void Analyze(Context& ctx, std::string_view text, Rules rules,
             const Configuration* known, Analysis& a) {
  a.findings.clear();
  a.piece_begins.clear();
  a.line_pieces.clear();
  a.core_starts.clear();  // the walk's line starts
  a.inactive_lines.clear();
  a.branches.clear();
  ctx.SetInBlockComment(false);  // every document starts afresh
  MemorySource src(text);
  Placer placer(a);
  Explainer explainer(a);
  auto run = [&](auto& watch) {
    Fanout sinks(a.rec, placer, watch, explainer);
    if (known && known->given()) {
      // The branches as the configuration answers them, for every sink.
      Configured configured(sinks, *known);
      // Must come before List, since Explainer skips directives until it has an activity to read.
      explainer.Watch(configured.activity());
      ctx.List(src, "", configured, rules);
      a.inactive_lines = configured.inactive_lines();
    } else {
      ctx.List(src, "", sinks, rules);
    }
    a.findings = std::move(watch.findings);
  };
  if (rules == Rules::kC) {
    CStructureWatch watch;
    run(watch);
  } else {
    StructureWatch watch;
    run(watch);
  }
  // Needs the finished block list, so it runs after the walk.
  Partners(a);
}

}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/diagnostics.h"

#include "engine/context.h"

namespace nestmark {

std::string SignedText(int64_t n) {
  return n > 0 ? "+" + std::to_string(n) : std::to_string(n);
}

std::string UnclosedDetail(int64_t depth) {
  return depth > 1 ? " (" + std::to_string(depth) + " blocks open at the end)"
                   : std::string();
}

void StructureWatch::BeginFile(std::string_view, const ListState& ctx) {
  ctx_ = &ctx;
  findings.clear();
  line_ = 0;
  line_begin_ = nullptr;
  underflow_seen_ = false;
  comment_line_ = ctx.InBlockComment() ? 0 : -1;
  comment_column_ = 0;
  groups_.clear();
  opened_at_.clear();
}

void StructureWatch::Directive(const DirectiveLine& d) {
  const char* hash = d.hash();
  const int64_t depth = ctx_->Stakes().Active().Depth();
  switch (d.action()) {
    case DirectiveAction::kFork:
      groups_.push_back(Group{line_, Column(hash), depth, {}});
      break;
    case DirectiveAction::kRestore:
    case DirectiveAction::kKeepRestore:
      if (!groups_.empty())
        groups_.back().changes.push_back(depth - groups_.back().start_depth);
      break;
    case DirectiveAction::kMerge: {
      if (groups_.empty()) break;
      Group& g = groups_.back();
      g.changes.push_back(depth - g.start_depth);
      bool differ = false;
      for (int64_t c : g.changes) differ |= c != g.changes.front();
      if (differ) {
        // The first few, so that a long chain keeps a short message.
        constexpr size_t kShown = 8;
        std::string changes;
        for (size_t i = 0; i < g.changes.size() && i < kShown; ++i)
          changes += (i ? ", " : " ") + SignedText(g.changes[i]);
        if (g.changes.size() > kShown) changes += ", ...";
        findings.push_back({g.line, g.column, FindingKind::kBranchDepth,
                            FindingText(FindingKind::kBranchDepth, changes),
                            line_});
      }
      groups_.pop_back();
      break;
    }
    case DirectiveAction::kNone: break;
  }
}

void StructureWatch::Opened(const char* at) {
  const BraStake& s = ctx_->Stakes().Active();
  if (s.Depth() < 1) return;
  size_t number = static_cast<size_t>(s.Innermost());
  if (opened_at_.size() <= number) opened_at_.resize(number + 1 + number / 2);
  opened_at_[number] = Place{line_, Column(at)};
}

void StructureWatch::Closed(const char* at) {
  if (underflow_seen_ || ctx_->Stakes().Active().Depth() >= 0) return;
  underflow_seen_ = true;
  findings.push_back({line_, Column(at), FindingKind::kStrayClose,
                      FindingText(FindingKind::kStrayClose), 0});
}

void StructureWatch::EndFile() {
  const ListState& ctx = *ctx_;
  const BraStake& s = ctx.Stakes().Active();
  if (s.Depth() > 0) {
    size_t outer = static_cast<size_t>(s.Levels().front());
    Place at = outer < opened_at_.size() ? opened_at_[outer] : Place{line_, 0};
    findings.push_back({at.line, at.column, FindingKind::kUnclosedBlock,
                        FindingText(FindingKind::kUnclosedBlock,
                                    UnclosedDetail(s.Depth())),
                        0});
  }
  // One finding for all the conditionals left open: their slots nest.
  if (!groups_.empty())
    findings.push_back({groups_.front().line, groups_.front().column,
                        FindingKind::kUnterminatedConditional,
                        FindingText(FindingKind::kUnterminatedConditional), 0});
  if (ctx.InBlockComment()) {
    // 0: carried in from the file before; the end is all there is to show.
    const bool here = comment_line_ > 0;
    findings.push_back({here ? comment_line_ : line_,
                        here ? comment_column_ : 0,
                        FindingKind::kUnterminatedComment,
                        FindingText(FindingKind::kUnterminatedComment), 0});
  }
  if (ctx.BraceBalance() != 0)
    findings.push_back({line_, 0, FindingKind::kBraceBalance,
                        FindingText(FindingKind::kBraceBalance,
                                    std::to_string(ctx.BraceBalance())),
                        0});
}

}  // namespace nestmark

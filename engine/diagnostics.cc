// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/diagnostics.h"

#include "engine/context.h"

namespace nestmark {

std::string SignedText(int64_t n) {
  return n > 0 ? "+" + std::to_string(n) : std::to_string(n);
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

void StructureWatch::Directive(DirectiveAction action, const char* hash) {
  const int64_t depth = ctx_->Stakes().Active().Depth();
  switch (action) {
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
        std::string text =
            "the branches of this conditional change the depth by";
        // The first few, so that a long chain keeps a short message.
        constexpr size_t kShown = 8;
        for (size_t i = 0; i < g.changes.size() && i < kShown; ++i)
          text += (i ? ", " : " ") + SignedText(g.changes[i]);
        if (g.changes.size() > kShown) text += ", ...";
        findings.push_back({g.line, g.column, "branch-depth", text, line_});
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
  findings.push_back({line_, Column(at), "stray-close",
                      "closing brace with no open block", 0});
}

void StructureWatch::EndFile() {
  const ListState& ctx = *ctx_;
  const BraStake& s = ctx.Stakes().Active();
  if (s.Depth() > 0) {
    size_t outer = static_cast<size_t>(s.Levels().front());
    Place at = outer < opened_at_.size() ? opened_at_[outer] : Place{line_, 0};
    findings.push_back({at.line, at.column, "unclosed-block",
                        std::to_string(s.Depth()) +
                            (s.Depth() == 1 ? " block is" : " blocks are") +
                            " still open at the end of the file; this is "
                            "the outermost",
                        0});
  }
  if (!groups_.empty()) {
    size_t n = groups_.size();
    findings.push_back(
        {groups_.front().line, groups_.front().column,
         "unterminated-conditional",
         std::to_string(n) +
             (n == 1 ? " conditional slot is" : " conditional slots are") +
             " still in use at the end of the file; this fork has no merge",
         0});
  }
  if (ctx.InBlockComment()) {
    if (comment_line_ > 0)
      findings.push_back({comment_line_, comment_column_,
                          "unterminated-comment",
                          "the file ends inside the block comment begun here; "
                          "it covers the start of the next file",
                          0});
    else
      findings.push_back({line_, 0, "unterminated-comment",
                          "the file ends inside a block comment carried in "
                          "from the file before; it runs into the next file",
                          0});
  }
  if (ctx.BraceBalance() != 0)
    findings.push_back({line_, 0, "brace-balance",
                        "the brace balance is " +
                            std::to_string(ctx.BraceBalance()) + ", not 0",
                        0});
}

}  // namespace nestmark

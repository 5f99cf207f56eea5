// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/c_findings.h"

#include <cstring>

#include "engine/c_splitter.h"
#include "engine/context.h"

namespace nestmark {

namespace {

// A conditional's directive and condition with blanks and comments left
// out, so that "#ifdef X" and "# ifdef  X /* c++ */" pair up.
std::string ConditionKey(const char* p, const char* end) {
  std::string key;
  while (p < end) {
    if (end - p >= 2 && p[0] == '/' && p[1] == '/') break;
    if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      const char* close = FindCommentEnd(p + 2, end);
      if (!close) break;
      p = close + 2;
      continue;
    }
    if (!IsSpace(static_cast<unsigned char>(*p))) key += *p;
    ++p;
  }
  return key;
}

}  // namespace

void CStructureWatch::BeginFile(std::string_view, const ListState& state) {
  state_ = &state;
  findings.clear();
  line_ = 0;
  line_begin_ = nullptr;
  stray_close_seen_ = false;
  comment_ = {};
  hash_ = nullptr;
  chains_.clear();
  pending_.clear();
  shift_ = 0;
  opened_.clear();
  innermost_ = 0;
  suspect_known_ = false;
}

int64_t CStructureWatch::Depth() const {
  return state_->Stakes().Active().Depth();
}

void CStructureWatch::Add(Place at, FindingKind kind, std::string_view detail,
                          int64_t related) {
  findings.push_back(
      {at.line, at.column, kind, FindingText(kind, detail), related});
}

void CStructureWatch::Directive(const DirectiveLine& d) {
  hash_ = d.hash();
  action_ = d.action();
  if (action_ != DirectiveAction::kNone) {
    kind_ = d.kind();
    activity_ = d.activity();
    condition_ = d.condition();
  }
  depth_before_ = Depth();
}

void CStructureWatch::Opened(const char* at) {
  const BraStake& s = state_->Stakes().Active();
  innermost_ = s.Innermost();
  if (s.Depth() < 1) return;
  const size_t number = static_cast<size_t>(s.Innermost());
  if (opened_.size() <= number) opened_.resize(number + 1 + number / 2);
  if (indent_ < 0) indent_ = SkipSpace(line_begin_, at) - line_begin_;
  opened_[number] = Open{Here(at), indent_};
}

void CStructureWatch::Closed(const char* at) {
  const int64_t closed = innermost_;
  innermost_ = state_->Stakes().Active().Innermost();
  if (Depth() < 0) {
    if (!stray_close_seen_)
      Add(Here(at), FindingKind::kStrayClose);
    stray_close_seen_ = true;
    return;
  }
  // A '}' that begins its line where its block's line did not begin is the
  // first sign of a brace missing before it.
  if (indent_ < 0) indent_ = SkipSpace(line_begin_, at) - line_begin_;
  if (!suspect_known_ && at - line_begin_ == indent_ && closed > 0 &&
      static_cast<size_t>(closed) < opened_.size() &&
      opened_[static_cast<size_t>(closed)].indent != indent_) {
    suspect_known_ = true;
    suspect_ = opened_[static_cast<size_t>(closed)].at;
  }
}

void CStructureWatch::CommentOpened(const char* at) { comment_ = Here(at); }

void CStructureWatch::Note(NoteKind what, const char* at) {
  if (what == NoteKind::kUnterminatedLiteral)
    Add(Here(at), FindingKind::kUnterminatedLiteral,
        *at == '"' ? "string" : "character");
}

void CStructureWatch::Branches::Add(const Branch& b) {
  if (count++ == 0) zero = b;
  if (b.skipped) return;
  if (compared < kShown)
    changes += (compared ? ", " : " ") + SignedText(b.change);
  else if (compared == kShown)
    changes += ", ...";
  if (compared++ == 0) {
    first = b;
  } else if (!differ && b.change != first.change) {
    differ = true;
    differs = b;
  }
}

void CStructureWatch::EndBranch(Chain& c) {
  c.branches.Add({c.branch_at,
                  depth_before_ - c.start_depth - (shift_ - c.shift_at_branch),
                  c.branch_skipped});
}

void CStructureWatch::EndChain(Chain& c) {
  EndBranch(c);
  if (!c.has_else) c.branches.Add({c.at, 0, false});  // the empty #else
  // The branches that are C, compared with the first of them.
  const Branches& b = c.branches;
  const bool first_is_c = !b.zero.skipped;  // the first C one is the first
  if (!b.differ) {
    // One configuration left, the others skipped or stopped by #error: a
    // later conditional on the same condition may close what it opened,
    // and is then no finding either.
    if (first_is_c && b.compared < b.count && b.zero.change != 0) {
      shift_ += b.zero.change;
      Pending& p = pending_[c.key];
      p.gap += b.zero.change;
      if (p.gap == 0) pending_.erase(c.key);
    }
    return;
  }
  shift_ += b.first.change;  // what the merge carried out
  if (b.compared == 2 && first_is_c) {
    // An #if and its #else, or no #else: a later conditional on the same
    // condition may make up for it (extern "C" { ... }).
    const int64_t gap = b.zero.change - b.differs.change;
    Pending& p = pending_[c.key];
    if (p.changes.empty()) {
      p.at = b.differs.at;
      p.related = c.at.line;
      p.changes = b.changes;
    }
    p.gap += gap;
    if (p.gap == 0) pending_.erase(c.key);
    return;
  }
  Add(b.differs.at, FindingKind::kBranchDepth, b.changes, c.at.line);
}

// A branch that stops the compiler (#error) is no configuration to compare.
void CStructureWatch::DirectiveEnd(const char* e) {
  if (action_ == DirectiveAction::kNone) {
    // Only an #error matters, for the branch it is in.
    const char* p = c_detail::SkipBlanks(hash_ + 1, e);
    if (!chains_.empty() && e - p >= 5 && memcmp(p, "error", 5) == 0 &&
        (e - p == 5 || !c_detail::IsIdent(p[5])))
      chains_.back().branch_skipped = true;
    hash_ = nullptr;
    return;
  }
  const DirectiveKind d = kind_;
  const char* rest = condition_.data();
  const Place at = Here(hash_);
  hash_ = nullptr;
  switch (action_) {
    case DirectiveAction::kFork: {
      Chain c;
      c.at = c.branch_at = at;
      c.start_depth = depth_before_;
      c.shift_at_branch = shift_;
      c.branch_skipped = activity_ == BranchActivity::kInactive;
      c.key = ConditionKey(rest, e);
      // "#if defined(X)" pairs with "#ifdef X".
      auto strip = [&](std::string_view head) {
        if (c.key.rfind(head, 0) != 0) return false;
        std::string name = c.key.substr(head.size());
        if (name.size() > 2 && name.front() == '(' && name.back() == ')')
          name = name.substr(1, name.size() - 2);
        for (char ch : name)
          if (!(ch == '_' || (ch >= '0' && ch <= '9') ||
                ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z')))
            return false;
        c.key = name;
        return !name.empty();
      };
      if (d == DirectiveKind::kIfdef) {
        c.key.insert(0, "ifdef ");
      } else if (d == DirectiveKind::kIfndef) {
        c.key.insert(0, "ifndef ");
      } else if (std::string k = c.key; strip("defined")) {
        c.key.insert(0, "ifdef ");
      } else if (c.key = k; strip("!defined")) {
        c.key.insert(0, "ifndef ");
      } else {
        c.key = "if " + k;
      }
      chains_.push_back(std::move(c));
      break;
    }
    case DirectiveAction::kRestore:
    case DirectiveAction::kKeepRestore:
      if (chains_.empty()) {
        Add(at, FindingKind::kStrayElse,
            d == DirectiveKind::kElse ? "#else" : "#elif");
        break;
      }
      EndBranch(chains_.back());
      chains_.back().branch_at = at;
      chains_.back().shift_at_branch = shift_;
      chains_.back().branch_skipped = activity_ == BranchActivity::kInactive;
      chains_.back().has_else |= d == DirectiveKind::kElse;
      break;
    case DirectiveAction::kMerge:
      if (chains_.empty()) {
        Add(at, FindingKind::kStrayEndif);
        break;
      }
      EndChain(chains_.back());
      chains_.pop_back();
      break;
    case DirectiveAction::kNone: break;
  }
}

void CStructureWatch::EndFile() {
  for (const Chain& c : chains_)
    Add(c.at, FindingKind::kUnterminatedConditional);
  if (Depth() > 0) {
    const size_t n = static_cast<size_t>(state_->Stakes().Active().Innermost());
    const Place at = suspect_known_       ? suspect_
                     : n < opened_.size() ? opened_[n].at
                                          : Place{line_, 0};
    const int64_t depth = Depth();
    Add(at, FindingKind::kUnclosedBlock, UnclosedDetail(depth));
  }
  for (const auto& [key, p] : pending_)
    if (!p.changes.empty())
      Add(p.at, FindingKind::kBranchDepth,
          p.changes +
              ", and no later conditional on the same condition makes up "
              "for it",
          p.related);
  if (state_->InBlockComment())
    Add(comment_, FindingKind::kUnterminatedComment);
}

}  // namespace nestmark

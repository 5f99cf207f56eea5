// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/c_findings.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/c_splitter.h"
#include "engine/context.h"

namespace nestmark {

namespace {

// How many of the latest waiting conditionals a new one is matched with,
// and how many #error stops a question may read.
constexpr size_t kMatched = 8;
constexpr size_t kStopsRead = 64;

// The name after a directive's name ("X" of "#define X(a) a"), or empty.
std::string_view NameAfter(const char* p, const char* end) {
  return c_detail::NameAt(c_detail::SkipBlanks(p, end), end);
}

// A '1' at p with nothing after it but blanks and comments.
bool SkipBlanks1(const char* p, const char* end) {
  const char* q = c_detail::SkipBlanks(p + 1, end);
  return q == end || (end - q >= 2 && q[0] == '/' && q[1] == '/');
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
  conditions_.Reset();
  stops_.clear();
  joined_.clear();
  joining_ = false;
  correction_ = 0;
  lost_ = 0;
  floored_seen_ = 0;
  doubtful_ = false;
  shift_ = 0;
  opened_.clear();
  innermost_ = 0;
  suspect_known_ = false;
}

int64_t CStructureWatch::Depth() const {
  return state_->Stakes().Active().Depth() - lost_;
}

void CStructureWatch::Add(Place at, FindingKind kind, std::string_view detail,
                          int64_t related) {
  findings.push_back(
      {at.line, at.column, kind, FindingText(kind, detail), related});
}

void CStructureWatch::Directive(const DirectiveLine& d) {
  // The name and condition are read again here, under C rules, once the
  // directive's last line is known.
  hash_ = d.hash();
  after_hash_ = d.after_hash();
  action_ = d.action();
  depth_before_ = Depth();
  // A branch a configuration rules out is no build to compare.
  ruled_out_ = d.configured() && d.activity() == BranchActivity::kInactive;
}

void CStructureWatch::Opened(const char* at) {
  const BraStake& s = state_->Stakes().Active();
  innermost_ = s.Innermost();
  if (RealDepth() < 1) return;
  const size_t number = static_cast<size_t>(s.Innermost());
  if (opened_.size() <= number) opened_.resize(number + 1 + number / 2);
  if (indent_ < 0) indent_ = SkipSpace(line_begin_, at) - line_begin_;
  opened_[number] = Open{Here(at), indent_};
}

void CStructureWatch::Closed(const char* at) {
  const int64_t closed = innermost_;
  innermost_ = state_->Stakes().Active().Innermost();
  if (state_->Stakes().Floored() != floored_seen_) {  // it closed nothing
    floored_seen_ = state_->Stakes().Floored();
    ++lost_;
  }
  if (RealDepth() < 0) {
    if (stray_close_seen_) return;
    if (chains_.empty()) {
      Add(Here(at), FindingKind::kStrayClose);
      stray_close_seen_ = true;
    } else if (!doubtful_) {
      doubtful_ = true;
      doubtful_at_ = Here(at);
      doubtful_level_ = chains_.size();
      doubtful_low_ = RealDepth();
    } else {
      doubtful_low_ = std::min(doubtful_low_, RealDepth());
    }
    return;
  }
  // A '}' that begins its line where its block's line did not begin is the
  // first sign of a brace missing before it.
  if (indent_ < 0) indent_ = SkipSpace(line_begin_, at) - line_begin_;
  if (!suspect_known_ && at - line_begin_ == indent_ && closed > 0 &&
      static_cast<size_t>(closed) < opened_.size() &&
      opened_[static_cast<size_t>(closed)].at.line > 0 &&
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

CConditions::Ref CStructureWatch::Context() {
  if (chains_.empty()) return CConditions::kTrue;
  return chains_.back().inside;
}

// What the #error stops that share an atom with the terms allow.
CConditions::Ref CStructureWatch::Allowed(
    const std::vector<CConditions::Term>& terms) {
  if (stops_.empty()) return CConditions::kTrue;
  std::vector<int32_t> atoms;
  for (const CConditions::Term& t : terms) conditions_.AtomsOf(t.form, atoms);
  CConditions::Ref allowed = CConditions::kTrue;
  const size_t from =
      stops_.size() > kStopsRead ? stops_.size() - kStopsRead : 0;
  std::vector<int32_t> mine;
  for (size_t i = from; i < stops_.size(); ++i) {
    mine.clear();
    conditions_.AtomsOf(stops_[i], mine);
    for (int32_t a : mine)
      if (std::find(atoms.begin(), atoms.end(), a) != atoms.end()) {
        allowed = conditions_.And(allowed, stops_[i]);
        break;
      }
  }
  return allowed;
}

void CStructureWatch::StartBranch(Chain& c, CConditions::Ref condition) {
  if (c.branch_skipped) condition = CConditions::kFalse;
  c.reach = conditions_.And(conditions_.Not(c.earlier), condition);
  c.earlier = conditions_.Or(c.earlier, condition);
  c.inside = conditions_.And(c.context, c.reach);
  c.branch_error = false;
}

void CStructureWatch::EndBranch(Chain& c) {
  c.branches.push_back({c.branch_at, c.inside, c.reach,
                        depth_before_ + correction_ - c.start_depth -
                            (shift_ - c.shift_at_branch),
                        c.branch_error, c.branch_skipped});
}

// The walk carried out one branch; every configuration that builds is
// compared with it. Where some differ, a later conditional whose
// configurations differ the other way makes up for it.
void CStructureWatch::EndChain(Chain& c) {
  EndBranch(c);
  // As the walk chose: the first branch that is C and builds, of those an
  // #elif or #else ended, or else the last.
  size_t carried = c.branches.size() - 1;
  for (size_t i = 0; i + 1 < c.branches.size(); ++i)
    if (!c.branches[i].skipped && !c.branches[i].error) {
      carried = i;
      break;
    }
  if (!c.has_else)  // the empty #else
    c.branches.push_back(
        {c.at, conditions_.And(c.context, conditions_.Not(c.earlier)),
         conditions_.Not(c.earlier), 0, false, false});
  const int64_t kept = c.branches[carried].change;
  std::vector<CConditions::Term> terms, local;
  const Branch* differs = nullptr;
  std::string changes;
  size_t shown = 0;
  for (const Branch& b : c.branches) {
    if (b.error || b.skipped) continue;
    if (shown < 8)
      changes += (shown ? ", " : " ") + SignedText(b.change);
    else if (shown == 8)
      changes += ", ...";
    ++shown;
    if (b.change == kept) continue;
    if (!differs) differs = &b;
    terms.push_back({b.reach, b.change - kept});
    local.push_back({b.local, b.change - kept});
  }
  if (terms.empty()) return;
  // From here on the chain is followed over the whole file: the enclosing
  // branches leave out what the walk carried, and where its own context
  // fails, the walk carried what no configuration has.
  shift_ += kept;
  if (kept != 0 && c.context != CConditions::kTrue)
    terms.push_back({conditions_.Not(c.context), -kept});
  CConditions::Answer alone = conditions_.Ask(terms, Allowed(terms));
  if (alone.sampled) {
    // Too many atoms, most often a long context: asked again with the
    // context as one atom, which loses what it says of the branches.
    const CConditions::Ref k = conditions_.Folded(c.context);
    for (CConditions::Term& t : local) t.form = conditions_.And(k, t.form);
    if (kept != 0) local.push_back({conditions_.Not(k), -kept});
    const CConditions::Answer folded = conditions_.Ask(local, Allowed(local));
    if (!folded.sampled) {
      terms = std::move(local);
      alone = folded;
    }
  }
  if (alone.constant) {
    // Every configuration that builds agrees: only the walk's differs.
    correction_ += alone.value;
    shift_ += alone.value;
    return;
  }
  const size_t from =
      pending_.size() > kMatched ? pending_.size() - kMatched : 0;
  for (size_t i = pending_.size(); i-- > from;) {
    std::vector<CConditions::Term> both = pending_[i].terms;
    both.insert(both.end(), terms.begin(), terms.end());
    const CConditions::Answer a = conditions_.Ask(both, Allowed(both));
    if (!a.constant) continue;
    correction_ += a.value;
    shift_ += a.value;
    pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    return;
  }
  Pending p;
  p.terms = std::move(terms);
  p.at = differs->at;
  p.related = c.at.line;
  p.changes = changes;
  p.sampled = alone.sampled;
  p.unknown = alone.unknown;
  pending_.push_back(std::move(p));
}

// A condition is read once whole: continued lines are joined first.
void CStructureWatch::DirectiveEnd(const char* e) {
  if (hash_) {
    const char* from = after_hash_;
    joined_at_ = Here(hash_);
    hash_ = nullptr;
    if (action_ == DirectiveAction::kNone) {
      // Most directives are #define and #include: by their first letter.
      const char* p = c_detail::SkipBlanks(from, e);
      if (p == e) return;
      if (*p == 'd' || *p == 'u') {
        Act(from, e, CDirective::kOther, nullptr);
      } else if (*p == 'e' || *p == 'p') {
        const char* rest = nullptr;
        if (ClassifyCDirective(p, e, &rest) == CDirective::kError)
          Act(from, e, CDirective::kError, rest);
      }
      return;
    }
    const char* rest = nullptr;
    const CDirective d = ClassifyCDirective(from, e, &rest);
    joined_zero_ = (d == CDirective::kIf || d == CDirective::kElif) &&
                   c_detail::IsZero(rest, e);
    // Only a condition is read past its first line: a #define's name is
    // on it, and a macro's body may be long.
    if (c_detail::Continued(from, e) && d != CDirective::kOther &&
        d != CDirective::kError) {
      joined_.assign(from, e);
      joined_.resize(joined_.find_last_of('\\'));
      joining_ = true;
      return;
    }
    Act(from, e, d, rest);
    return;
  }
  const size_t from = joined_.size();
  joined_.append(line_begin_, e);
  if (c_detail::Continued(line_begin_, e)) {
    joined_.resize(from + joined_.substr(from).find_last_of('\\'));
    return;
  }
  joining_ = false;
  const char* text = joined_.data();
  const char* end = text + joined_.size();
  const char* rest = nullptr;
  const CDirective d = ClassifyCDirective(text, end, &rest);
  joined_zero_ = (d == CDirective::kIf || d == CDirective::kElif) &&
                 c_detail::IsZero(rest, end);
  Act(text, end, d, rest);
}

void CStructureWatch::Act(const char* text, const char* e, CDirective d,
                          const char* rest) {
  const Place at = joined_at_;
  auto condition = [&]() -> CConditions::Ref {
    switch (d) {
      case CDirective::kIfdef:
      case CDirective::kElifdef: return conditions_.Defined(NameAfter(rest, e));
      case CDirective::kIfndef:
      case CDirective::kElifndef:
        return conditions_.Not(conditions_.Defined(NameAfter(rest, e)));
      case CDirective::kElse: return CConditions::kTrue;
      default: return conditions_.Parse(rest, e);
    }
  };
  switch (action_) {
    case DirectiveAction::kNone: {
      if (d == CDirective::kError) {
        // The compiler stops here: no configuration takes this way.
        if (!chains_.empty()) chains_.back().branch_error = true;
        const CConditions::Ref where = Context();
        if (where != CConditions::kFalse)
          stops_.push_back(conditions_.Not(where));
        break;
      }
      if (d != CDirective::kOther) break;
      const char* p = c_detail::SkipBlanks(text, e);
      const bool define = e - p > 6 && memcmp(p, "define", 6) == 0;
      const bool undef = e - p > 5 && memcmp(p, "undef", 5) == 0;
      if (!define && !undef) break;
      const char* after = p + (define ? 6 : 5);
      if (c_detail::IsIdent(*after)) break;
      const char* n = c_detail::SkipBlanks(after, e);
      if (n == e || !c_detail::IsIdent(*n) || (*n >= '0' && *n <= '9')) break;
      const bool guard_may = define && chains_.size() == 1 &&
                             chains_.back().branches.empty() &&
                             conditions_.IsNotDefined(chains_.back().reach);
      // The common case, passed by without reading the name whole.
      if (define && !guard_may && Context() == CConditions::kTrue &&
          !conditions_.MayMatter(
              *n, n + 1 < e && c_detail::IsIdent(n[1]) ? n[1] : '\0'))
        break;
      const std::string_view name = NameAfter(n, e);
      if (name.empty()) break;
      if (guard_may) {
        // An outermost "#ifndef X" then "#define X" (or "X 1"): an include
        // guard. A file is read once: what it holds is taken, and X was
        // not defined before. A default's value ("#define X 64") says it
        // is none.
        Chain& c = chains_.back();
        const char* body = c_detail::SkipBlanks(name.data() + name.size(), e);
        const bool bare = body == e || (*body == '1' && SkipBlanks1(body, e));
        if (bare && !c.branch_skipped &&
            conditions_.IsUndefinedTest(c.reach, name)) {
          c.guard = c.reach;
          c.reach = c.earlier = CConditions::kTrue;
          c.inside = c.context;
        }
      }
      const CConditions::Ref where = Context();
      if (where == CConditions::kFalse) break;
      if (define)
        conditions_.Define(name, where);
      else
        conditions_.Undefine(name, where);
      break;
    }
    case DirectiveAction::kFork: {
      Chain c;
      c.at = c.branch_at = at;
      c.start_depth = depth_before_ + correction_;
      c.shift_at_branch = shift_;
      c.context = Context();
      c.branch_zero = d == CDirective::kIf && joined_zero_;
      c.branch_skipped = c.branch_zero || ruled_out_;
      c.lost_at_start = lost_;
      StartBranch(c, condition());
      chains_.push_back(std::move(c));
      break;
    }
    case DirectiveAction::kRestore:
    case DirectiveAction::kKeepRestore: {
      if (chains_.empty()) {
        Add(at, FindingKind::kStrayElse,
            d == CDirective::kElse ? "#else" : "#elif");
        break;
      }
      Chain& c = chains_.back();
      if (c.guard >= 0) {  // "#ifndef X" "#define X 1" "#else": a default
        c.reach = c.earlier = c.guard;
        c.inside = conditions_.And(c.context, c.reach);
        c.guard = -1;
      }
      // The walk goes on with the first branch that is C and builds.
      if (c.lost_kept < 0 && !c.branch_zero && !c.branch_error)
        c.lost_kept = lost_;
      EndBranch(c);
      lost_ = c.lost_at_start;
      c.branch_at = at;
      c.shift_at_branch = shift_;
      c.branch_zero = d == CDirective::kElif && joined_zero_;
      c.branch_skipped = c.branch_zero || ruled_out_;
      c.has_else |= d == CDirective::kElse;
      StartBranch(c, condition());
      break;
    }
    case DirectiveAction::kMerge:
      if (chains_.empty()) {
        Add(at, FindingKind::kStrayEndif);
        break;
      }
      {
        const int64_t before = correction_;
        const int64_t kept = chains_.back().lost_kept;
        EndChain(chains_.back());
        chains_.pop_back();
        if (kept >= 0) lost_ = kept;
        if (doubtful_ && chains_.size() < doubtful_level_) {
          doubtful_low_ += correction_ - before;
          doubtful_level_ = chains_.size();
          if (doubtful_low_ >= 0) {
            doubtful_ = false;
          } else if (chains_.empty()) {
            Add(doubtful_at_, FindingKind::kStrayClose);
            stray_close_seen_ = true;
            doubtful_ = false;
          }
        }
        break;
      }
  }
}

void CStructureWatch::EndFile() {
  if (doubtful_ && !stray_close_seen_)
    Add(doubtful_at_, FindingKind::kStrayClose);
  for (const Chain& c : chains_)
    Add(c.at, FindingKind::kUnterminatedConditional);
  if (RealDepth() > 0) {
    const size_t n = static_cast<size_t>(state_->Stakes().Active().Innermost());
    const Place at = suspect_known_       ? suspect_
                     : n < opened_.size() ? opened_[n].at
                                          : Place{line_, 0};
    const int64_t depth = RealDepth();
    Add(at, FindingKind::kUnclosedBlock, UnclosedDetail(depth));
  }
  for (const Pending& p : pending_)
    Add(p.at, FindingKind::kBranchDepth,
        p.changes + ", and no later conditional makes up for it" +
            (p.unknown ? " (a condition was too long to follow whole)"
             : p.sampled
                 ? " (more than " + std::to_string(CConditions::kMaxAtoms) +
                       " atoms: only a sample of their values was tried)"
                 : std::string()),
        p.related);
  if (state_->InBlockComment())
    Add(comment_, FindingKind::kUnterminatedComment);
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/configured_activity.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/c_splitter.h"
#include "engine/condition_eval.h"

namespace nestmark {

namespace {

BranchActivity FromTruth(Truth t) {
  switch (t) {
    case Truth::kTrue: return BranchActivity::kActive;
    case Truth::kFalse: return BranchActivity::kInactive;
    case Truth::kUnknown: break;
  }
  return BranchActivity::kUnknown;
}

using c_detail::NameAt;

BranchActivity Negated(BranchActivity a) {
  if (a == BranchActivity::kActive) return BranchActivity::kInactive;
  if (a == BranchActivity::kInactive) return BranchActivity::kActive;
  return a;
}

BranchActivity LiveOf(BranchActivity outer, BranchActivity own) {
  if (outer == BranchActivity::kInactive || own == BranchActivity::kInactive)
    return BranchActivity::kInactive;
  if (outer == BranchActivity::kActive && own == BranchActivity::kActive)
    return BranchActivity::kActive;
  return BranchActivity::kUnknown;
}

}  // namespace

void ConfiguredActivity::BeginFile() {
  frames_.clear();
  file_.ClearLayer();
  line_live_ = BranchActivity::kActive;
  division_by_zero_ = false;
  joining_ = false;
  joined_.clear();
}

BranchActivity ConfiguredActivity::Test(std::string_view condition) {
  const ConditionValue v = EvaluateCondition(condition, file_);
  division_by_zero_ = v.division_by_zero;
  return FromTruth(v.truth);
}

BranchActivity ConfiguredActivity::OwnTest(CDirective kind, const char* rest,
                                           const char* end) {
  if (kind == CDirective::kIf || kind == CDirective::kElif)
    return Test({rest, static_cast<size_t>(end - rest)});
  // #ifdef, #ifndef, #elifdef, #elifndef: a name alone.
  const std::string_view name = NameAt(rest, end);
  const BranchActivity own = name.empty() ? BranchActivity::kUnknown
                                          : FromTruth(DefinedIn(name, file_));
  return kind == CDirective::kIfndef || kind == CDirective::kElifndef
             ? Negated(own)
             : own;
}

// An object-like #define where every enclosing branch is compiled is
// known from here on; under a branch not known, its name is not known.
// Written down, and learnt when a test next asks (most are never asked).
void ConfiguredActivity::Learn(const char* rest, const char* end,
                               bool define, bool readable) {
  const BranchActivity live = Live();
  if (live == BranchActivity::kInactive) return;
  const std::string_view name = NameAt(rest, end);
  if (name.empty()) return;
  using D = Configuration::Deferred;
  if (!readable || live == BranchActivity::kUnknown) {
    file_.Defer(D::kForget, name);
    return;
  }
  const char* after = name.data() + name.size();
  if (!define) {
    file_.Defer(D::kUndefine, name);
  } else if (after < end && *after == '(') {
    file_.Defer(D::kFunction, name);
  } else {
    file_.Defer(D::kDefine, name,
                std::string_view(after, static_cast<size_t>(end - after)));
  }
}

void ConfiguredActivity::NoteCause(const Frame& f, CDirective kind,
                                   const char* rest, const char* end) {
  maybe_before_ = f.maybe;
  if (f.outer == BranchActivity::kInactive)
    cause_ = Cause::kOuter;
  else if (f.taken)
    cause_ = Cause::kTaken;
  else if (kind == CDirective::kElse)
    cause_ = Cause::kElse;
  else {
    cause_ = Cause::kTest;
    tested_ = {rest, static_cast<size_t>(end - rest)};
  }
}

std::string ConfiguredActivity::Why(BranchActivity a) const {
  if (cause_ == Cause::kNone) return {};
  std::string out = a == BranchActivity::kActive     ? "compiled: "
                    : a == BranchActivity::kInactive ? "not compiled: "
                                                     : "not known: ";
  switch (cause_) {
    case Cause::kNone: break;
    case Cause::kOuter: return out + "inside a branch that is not compiled";
    case Cause::kTaken: return out + "an earlier branch is compiled";
    case Cause::kElse:
      return out + (maybe_before_ ? "an earlier branch may be compiled"
                                  : "no earlier branch is compiled");
    case Cause::kTest: break;
  }
  // The test's names as the configuration knows them, each once.
  static constexpr std::string_view kWords[] = {
      "defined", "IS_ENABLED", "IS_BUILTIN", "IS_MODULE", "IS_REACHABLE",
      "__has_include", "__has_include_next"};
  static constexpr size_t kMostNames = 8, kLongestValue = 40;
  std::vector<std::string> seen;
  size_t listed = 0;
  // One name as known: "X=1 from FILE", "X undefined from -U X".
  auto describe = [&](std::string_view name) {
    if (std::find(seen.begin(), seen.end(), name) != seen.end()) return;
    seen.emplace_back(name);
    if (listed == kMostNames) out += ", \u2026";
    if (listed++ >= kMostNames) return;
    if (listed > 1) out += ", ";
    out += name;
    const Configuration::Symbol* s = file_.Find(name);
    using State = Configuration::Symbol::State;
    if (!s || s->state == State::kUnknown) {
      out += " not known";
      return;
    }
    if (s->state == State::kDefined) {
      std::string_view v = s->value;
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
      out += '=';
      out += v.substr(0, kLongestValue);
      if (v.size() > kLongestValue) out += "\u2026";
    } else {
      out += s->state == State::kUndefined ? " undefined" : " a function-like macro";
    }
    out += " from ";
    out += s->origin.empty() ? std::string_view("this file") : std::string_view(s->origin);
  };
  bool kconfig_call = false;  // IS_ENABLED(X) reads X and X_MODULE
  const char* p = tested_.data();
  const char* const end = p + tested_.size();
  while (p < end) {
    if (*p == '\'' || *p == '"') {  // a literal names nothing
      const char q = *p++;
      while (p < end && *p != q) p += *p == '\\' ? 2 : 1;
      ++p;
      continue;
    }
    if (!c_detail::kIdentByte[static_cast<unsigned char>(*p)]) {
      ++p;
      continue;
    }
    const char* b = p;
    while (p < end && c_detail::kIdentByte[static_cast<unsigned char>(*p)]) ++p;
    const std::string_view name(b, static_cast<size_t>(p - b));
    if (*b >= '0' && *b <= '9') continue;  // a number and its suffix
    const auto word = std::find(std::begin(kWords), std::end(kWords), name);
    if (word != std::end(kWords)) {
      kconfig_call = file_.kconfig() && word != std::begin(kWords) &&
                     word - std::begin(kWords) <= 4;
      continue;
    }
    describe(name);
    if (kconfig_call) describe(std::string(name) + "_MODULE");
    kconfig_call = false;
  }
  if (listed == 0) out += "its test names no symbol";
  if (a == BranchActivity::kUnknown && maybe_before_)
    out += "; an earlier branch may be compiled";
  return out;
}

BranchActivity ConfiguredActivity::Enter(Frame& f, BranchActivity own) {
  BranchActivity a = own;
  if (f.outer == BranchActivity::kInactive || f.taken ||
      own == BranchActivity::kInactive)
    a = BranchActivity::kInactive;
  else if (f.maybe)
    a = BranchActivity::kUnknown;
  // A test known true ends the chain even after unknown ones: either
  // they were taken or this is.
  f.taken |= a != BranchActivity::kInactive && own == BranchActivity::kActive;
  f.maybe |= a == BranchActivity::kUnknown;
  f.live = LiveOf(f.outer, a);
  return a;
}

BranchActivity ConfiguredActivity::Directive(const DirectiveLine& d) {
  // One under way that a directive line ends: answered as it stands.
  if (joining_) {
    joining_ = false;
    Act(joined_.data(), joined_.data() + joined_.size(), false);
  }
  joined_.clear();
  if (!c_detail::Continued(d.hash(), d.end()))
    return answer_ = Act(d.hash(), d.end(), true);
  division_by_zero_ = false;
  const char* rest = nullptr;
  const CDirective kind = ClassifyCDirective(d.after_hash(), d.end(), &rest);
  line_live_ = (kind == CDirective::kElif || kind == CDirective::kElifdef ||
                kind == CDirective::kElifndef || kind == CDirective::kElse ||
                kind == CDirective::kEndif) &&
                       !frames_.empty()
                   ? frames_.back().outer
                   : Live();
  joining_ = true;
  cut_ = false;
  joined_.assign(d.hash(), d.end());
  joined_.resize(joined_.find_last_of('\\'));
  return answer_ = BranchActivity::kUnknown;
}

bool ConfiguredActivity::Continue(const char* b, const char* e) {
  const bool more = c_detail::Continued(b, e);
  if (joined_.size() + static_cast<size_t>(e - b) > kLongestJoined) {
    cut_ = true;
  } else {
    const size_t from = joined_.size();
    joined_.append(b, e);
    if (more) joined_.resize(from + joined_.substr(from).find_last_of('\\'));
  }
  if (more) return false;
  joining_ = false;
  const BranchActivity live = line_live_;
  answer_ = Act(joined_.data(), joined_.data() + joined_.size(), !cut_);
  line_live_ = live;  // the directive's own lines, as at its first
  return true;
}

BranchActivity ConfiguredActivity::Act(const char* hash, const char* end,
                                       bool readable) {
  division_by_zero_ = false;
  cause_ = Cause::kNone;
  line_live_ = Live();
  // Past the '#', or the digraph "%:".
  const char* after = hash + (*hash == '%' ? 2 : 1);
  // Most directives are #define and #include: told by their first letters
  // before the conditionals are looked for.
  const char* p = c_detail::SkipBlanks(after, end);
  auto learn = [&] {
    for (const bool define : {true, false}) {
      const size_t n = define ? 6 : 5;
      if (end - p > static_cast<ptrdiff_t>(n) &&
          memcmp(p, define ? "define" : "undef", n) == 0 &&
          (p[n] == ' ' || p[n] == '\t'))
        Learn(c_detail::SkipBlanks(p + n, end), end, define, readable);
    }
    return BranchActivity::kUnknown;
  };
  if (p < end && (*p == 'd' || *p == 'u')) return learn();
  if (end - p >= 2 && p[0] == 'i' && p[1] == 'n') return BranchActivity::kUnknown;
  const char* rest = nullptr;
  const CDirective kind = ClassifyCDirective(after, end, &rest);
  switch (kind) {
    case CDirective::kOther: return learn();
    case CDirective::kError: return BranchActivity::kUnknown;
    case CDirective::kIf:
    case CDirective::kIfdef:
    case CDirective::kIfndef: {
      Frame f;
      f.outer = line_live_;
      NoteCause(f, kind, rest, end);
      const BranchActivity own =
          f.outer == BranchActivity::kInactive ? BranchActivity::kInactive
          : readable                           ? OwnTest(kind, rest, end)
                                               : BranchActivity::kUnknown;
      const BranchActivity a = Enter(f, own);
      frames_.push_back(f);
      return a;
    }
    case CDirective::kElif:
    case CDirective::kElifdef:
    case CDirective::kElifndef:
    case CDirective::kElse: {
      if (frames_.empty()) return BranchActivity::kUnknown;
      Frame& f = frames_.back();
      line_live_ = f.outer;
      NoteCause(f, kind, rest, end);
      BranchActivity own = BranchActivity::kActive;
      // After a branch known compiled, the condition is not evaluated.
      if (kind != CDirective::kElse && f.outer != BranchActivity::kInactive &&
          !f.taken)
        own = readable ? OwnTest(kind, rest, end) : BranchActivity::kUnknown;
      return Enter(f, own);
    }
    case CDirective::kEndif:
      if (!frames_.empty()) {
        line_live_ = frames_.back().outer;
        frames_.pop_back();
      }
      return BranchActivity::kUnknown;
  }
  return BranchActivity::kUnknown;
}

void AddDivisionFindings(const std::vector<int64_t>& lines,
                         std::vector<Finding>& findings) {
  for (const int64_t line : lines) {
    auto at = std::find_if(findings.begin(), findings.end(),
                           [&](const Finding& f) { return f.line > line; });
    findings.insert(at, Finding{line, 0, FindingKind::kDivisionByZero,
                                FindingText(FindingKind::kDivisionByZero), 0});
  }
}

}  // namespace nestmark

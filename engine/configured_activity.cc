// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/configured_activity.h"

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
void ConfiguredActivity::Learn(const char* rest, const char* end,
                               bool define) {
  const BranchActivity live = Live();
  if (live == BranchActivity::kInactive) return;
  const std::string_view name = NameAt(rest, end);
  if (name.empty()) return;
  // A header of many thousand names keeps the first: past them, a name is
  // unknown, and only one known before needs a word to make it so.
  if (file_.layer_size() >= kKeptDefines) {
    if (file_.MayKnow(name)) file_.Forget(name);
    return;
  }
  if (live == BranchActivity::kUnknown) {
    file_.Forget(name);
    return;
  }
  const char* after = name.data() + name.size();
  if (!define) {
    file_.Undefine(name, "");
  } else if (after < end && *after == '(') {
    file_.DefineFunction(name, "");
  } else {
    file_.Define(name, std::string_view(after, static_cast<size_t>(end - after)),
                 "");
  }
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
  division_by_zero_ = false;
  const char* end = d.end();
  const char* rest = nullptr;
  const CDirective kind = ClassifyCDirective(d.after_hash(), end, &rest);
  line_live_ = Live();
  switch (kind) {
    case CDirective::kOther: {
      const char* p = c_detail::SkipBlanks(d.after_hash(), end);
      for (const bool define : {true, false}) {
        const size_t n = define ? 6 : 5;
        if (end - p > static_cast<ptrdiff_t>(n) &&
            memcmp(p, define ? "define" : "undef", n) == 0 &&
            (p[n] == ' ' || p[n] == '\t'))
          Learn(c_detail::SkipBlanks(p + n, end), end, define);
      }
      return BranchActivity::kUnknown;
    }
    case CDirective::kError: return BranchActivity::kUnknown;
    case CDirective::kIf:
    case CDirective::kIfdef:
    case CDirective::kIfndef: {
      Frame f;
      f.outer = line_live_;
      const BranchActivity own = f.outer != BranchActivity::kInactive
                                     ? OwnTest(kind, rest, end)
                                     : BranchActivity::kInactive;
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
      BranchActivity own = BranchActivity::kActive;
      // After a branch known compiled, the condition is not evaluated.
      if (kind != CDirective::kElse && f.outer != BranchActivity::kInactive &&
          !f.taken)
        own = OwnTest(kind, rest, end);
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

}  // namespace nestmark

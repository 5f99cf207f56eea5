// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/branch_reason.h"

#include <string_view>
#include <vector>

#include "engine/c_ident.h"
#include "engine/c_splitter.h"
#include "engine/condition_eval.h"

namespace nestmark {

namespace {

using c_detail::IsIdent;

std::string_view Word(BranchActivity a) {
  switch (a) {
    case BranchActivity::kActive: return "active";
    case BranchActivity::kInactive: return "inactive";
    case BranchActivity::kUnknown: break;
  }
  return "unknown";
}

bool IsKconfigTest(std::string_view n) {
  return n == "IS_ENABLED" || n == "IS_BUILTIN" || n == "IS_MODULE" ||
         n == "IS_REACHABLE";
}

// The names a test reads, in order, each once: the symbols behind the
// kernel's IS_ENABLED(X) and its kin rather than the macros themselves.
std::vector<std::string> Names(std::string_view t, bool kconfig) {
  // The linear search in `add` drops repeats and keeps first-seen order, so `A || A > 2` lists A
  // once.
  std::vector<std::string> out;
  auto add = [&](std::string n) {
    for (const std::string& m : out)
      if (m == n) return;
    out.push_back(std::move(n));
  };
  std::string_view pending;  // the kin of IS_ENABLED last seen
  for (size_t i = 0; i < t.size();) {
    const char c = t[i];
    if (c == '\'' || c == '"') {  // a literal names nothing
      // The inner step jumps over an escaped character, so in `'\''` the middle quote does not end
      // the literal. An unclosed literal runs to the end and can leave i past t.size(), which the
      // `<` tests allow for.
      for (++i; i < t.size() && t[i] != c; ++i)
        if (t[i] == '\\') ++i;
      ++i;
      continue;
    }
    // This has to come before the identifier test, which accepts digits too: otherwise `0x10UL`
    // would be listed as a name.
    if (c >= '0' && c <= '9') {  // a number with its suffix
      while (i < t.size() && (IsIdent(t[i]) || t[i] == '.')) ++i;
      continue;
    }
    if (!IsIdent(c)) {
      ++i;
      continue;
    }
    const size_t from = i;
    while (i < t.size() && IsIdent(t[i])) ++i;
    const std::string_view n = t.substr(from, i - from);
    if (n == "defined") continue;
    if (n.rfind("__has_", 0) == 0) {
      // Its operand names a header or an attribute, not a symbol.
      add(std::string(n));
      // The operand is stepped over by counting parentheses, so `__has_include(<a/b.h>)` lists
      // `__has_include` alone. i stops on the closing parenthesis, which the next round skips; if
      // it is missing, the scan ends here.
      size_t j = i;
      while (j < t.size() && (t[j] == ' ' || t[j] == '\t')) ++j;
      if (j < t.size() && t[j] == '(') {
        for (int depth = 0; j < t.size(); ++j) {
          depth += t[j] == '(' ? 1 : t[j] == ')' ? -1 : 0;
          if (depth == 0) break;
        }
        i = j;
      }
      continue;
    }
    if (kconfig && IsKconfigTest(n)) {
      // The macro is held back until the next name arrives. `IS_ENABLED(FOO)` then gives FOO and
      // FOO_MODULE, while `IS_BUILTIN(FOO)` gives FOO alone.
      pending = n;
      continue;
    }
    add(std::string(n));
    // IS_ENABLED, IS_MODULE and IS_REACHABLE read X_MODULE too.
    if (!pending.empty() && pending != "IS_BUILTIN")
      add(std::string(n) + "_MODULE");
    pending = {};
  }
  return out;
}

// Where a symbol was learnt, as the user named it.
std::string From(const std::string& origin) {
  if (origin.empty()) return " above in this file";
  if (origin.rfind("-D ", 0) == 0 || origin.rfind("-U ", 0) == 0)
    return " by " + origin;
  return " from " + origin;
}

std::string SymbolReason(std::string_view name, const Configuration& known) {
  std::string n(name);
  // Tested before the lookup, so such a name gets this answer whatever the configuration holds for
  // it.
  if (name.rfind("__has_", 0) == 0) return n + " is not read";
  const Configuration::Symbol* s = known.Find(name);
  if (!s) return n + " is not known";
  switch (s->state) {
    case Configuration::Symbol::State::kDefined: {
      constexpr size_t kCap = 40;
      // The value is cut to 40 bytes before blanks are trimmed from both ends, and the ellipsis
      // depends on the untrimmed length. A value of ` 1 ` reads `FOO=1`; one that is blank reads
      // `FOO defined`.
      std::string v = s->value.substr(0, kCap);
      while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.pop_back();
      const size_t b = v.find_first_not_of(" \t");
      v = b == std::string::npos ? "" : v.substr(b);
      if (s->value.size() > kCap) v += "…";
      return n + (v.empty() ? " defined" : "=" + v) + From(s->origin);
    }
    case Configuration::Symbol::State::kUndefined:
      return n + " undefined" + From(s->origin);
    case Configuration::Symbol::State::kFunction:
      return n + " is a function-like macro, not read";
    case Configuration::Symbol::State::kUnknown: break;
  }
  return n + " is not known";
}

// The branch's own test, as the configuration reads it.
Truth OwnTest(CDirective kind, const char* rest, const char* end,
              const Configuration& known) {
  if (kind == CDirective::kIf || kind == CDirective::kElif)
    return EvaluateCondition({rest, static_cast<size_t>(end - rest)}, known)
        .truth;
  // The remaining kinds test a single name. Without one there is nothing to look up, so the result
  // is unknown, and the negated kinds below swap true and false but leave unknown as it is.
  const std::string_view name = c_detail::NameAt(rest, end);
  const Truth t = name.empty() ? Truth::kUnknown : DefinedIn(name, known);
  if (kind != CDirective::kIfndef && kind != CDirective::kElifndef) return t;
  return t == Truth::kTrue    ? Truth::kFalse
         : t == Truth::kFalse ? Truth::kTrue
                              : t;
}

}  // namespace

std::string BranchReason(const BranchAnswer& b, const Configuration& known) {
  const char* rest = nullptr;
  const CDirective kind = ClassifyCDirective(b.hash + 1, b.end, &rest);
  if (kind == CDirective::kOther || kind == CDirective::kError ||
      kind == CDirective::kEndif)
    return "";
  std::string out(Word(b.activity));
  out += ": ";
  // An outer branch that is ruled out settles the matter, so it is reported before this branch's
  // own test or its siblings are looked at.
  if (b.outer == BranchActivity::kInactive)
    return out + "inside a branch that is ruled out";
  const std::string above =
      b.taken_line > 0 ? "the branch at line " + std::to_string(b.taken_line)
                       : std::string("a branch above");
  if (kind == CDirective::kElse) {
    if (b.activity == BranchActivity::kActive)
      return out + "every branch above is ruled out";
    if (b.activity == BranchActivity::kInactive)
      return out + above + " is compiled";
    return out + "a branch above may be compiled";
  }
  // A branch after one compiled is not tested.
  if (b.activity == BranchActivity::kInactive && b.taken_line > 0)
    return out + above + " is compiled";
  const Truth own = OwnTest(kind, rest, b.end, known);
  // The branch is inactive although its own test did not come out false, so the cause must be an
  // earlier branch. The mirror case follows: a true test with an unknown result means an earlier
  // branch is in doubt.
  if (b.activity == BranchActivity::kInactive && own != Truth::kFalse)
    return out + above + " is compiled";
  if (b.activity == BranchActivity::kUnknown && own == Truth::kTrue)
    return out + "a branch above may be compiled";
  const std::vector<std::string> names =
      Names({rest, static_cast<size_t>(b.end - rest)}, known.kconfig());
  // With no names to explain, the wording depends on the test itself: `#if 0` is reported as a
  // constant, a test without a truth value as unreadable.
  if (names.empty())
    return out + (own == Truth::kUnknown ? "the test cannot be read"
                                         : "the test is a constant");
  constexpr size_t kShown = 6;
  // With 8 names, six are explained and the text ends in `; and 2 more`.
  for (size_t i = 0; i < names.size() && i < kShown; ++i)
    out += (i ? "; " : "") + SymbolReason(names[i], known);
  if (names.size() > kShown)
    out += "; and " + std::to_string(names.size() - kShown) + " more";
  return out;
}

}  // namespace nestmark

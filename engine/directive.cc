// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/directive.h"

#include <cstring>
#include <string>

#include "engine/c_splitter.h"
#include "engine/scan.h"

namespace nestmark {

DirectiveAction ClassifyDirective(std::string_view line) {
  const char* end = CutAtNul(line.data(), line.data() + line.size());
  const char* p = scalar::SkipSpace(line.data(), end);
  if (p == end || *p != '#') return DirectiveAction::kNone;
  std::string padded(p + 1, end);
  const size_t size = padded.size();
  padded.append(kScanPadding, '\0');
  return ClassifyDirectiveRest({padded.data(), size});
}

// The keyword tests in their fixed order, the first one found deciding:
// "ifdef", "if defined", "ifndef" fork; "else" restores; "endif" merges;
// "if" forks. One pass notes which keywords occur anywhere in the rest.
//
// Performance-critical on headers full of #define lines: only the places
// where "if", "el" or "en" begin are looked at closely, found 16 bytes at a
// time in one pass over the rest.
DirectiveAction ClassifyDirectiveRest(std::string_view rest) {
  bool if_seen = false, else_seen = false, endif_seen = false;
  if (rest.size() < 2) return DirectiveAction::kNone;
  const char* const end = rest.data() + rest.size();
  const char* const last = end - 1;  // every keyword has two bytes or more
  for (const char* block = rest.data(); block < last; block += 16) {
    for (unsigned mask = KeywordStarts16(block, last); mask; mask &= mask - 1) {
      const char* p = block + __builtin_ctz(mask);
      std::string_view t(p, static_cast<size_t>(end - p));
      if (p[0] == 'i') {
        if_seen = true;
        // Nothing outranks a fork of the first rank: the search ends there.
        if (t.starts_with("ifdef") || t.starts_with("if defined") ||
            t.starts_with("ifndef"))
          return DirectiveAction::kFork;
      } else if (t.starts_with("else")) {
        else_seen = true;
      } else if (t.starts_with("endif")) {
        endif_seen = true;
      }
    }
  }
  if (else_seen) return DirectiveAction::kRestore;
  if (endif_seen) return DirectiveAction::kMerge;
  if (if_seen) return DirectiveAction::kFork;
  return DirectiveAction::kNone;
}

BranchActivity KnownActivity(DirectiveKind kind, std::string_view condition) {
  if (kind != DirectiveKind::kIf && kind != DirectiveKind::kElif)
    return BranchActivity::kUnknown;
  return c_detail::IsZero(condition.data(), condition.data() + condition.size())
             ? BranchActivity::kInactive
             : BranchActivity::kUnknown;
}

void DirectiveLine::ReadName() const {
  read_ = true;
  const char* rest = nullptr;
  const CDirective d = ClassifyCDirective(after_hash(), end_, &rest);
  condition_ = rest;
  switch (d) {
    case CDirective::kIf: kind_ = DirectiveKind::kIf; break;
    case CDirective::kIfdef: kind_ = DirectiveKind::kIfdef; break;
    case CDirective::kIfndef: kind_ = DirectiveKind::kIfndef; break;
    case CDirective::kElif:
    case CDirective::kElifdef:
    case CDirective::kElifndef: kind_ = DirectiveKind::kElif; break;
    case CDirective::kElse: kind_ = DirectiveKind::kElse; break;
    case CDirective::kEndif: kind_ = DirectiveKind::kEndif; break;
    case CDirective::kOther:
    case CDirective::kError: kind_ = DirectiveKind::kOther; break;
  }
  // #elifdef X is no #elif 0.
  activity_ = d == CDirective::kElifdef || d == CDirective::kElifndef
                  ? BranchActivity::kUnknown
                  : KnownActivity(kind_, condition());
}

}  // namespace nestmark

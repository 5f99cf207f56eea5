// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/finding_kinds.h"

#include <array>

namespace nestmark {

namespace {

using K = FindingKind;
// Holds the fixed table of everything the checker can report and turns its rows into text. Each
// row ties a kind to its id, short summary, level, rule set, message and longer explanation. The
// table is ordered by enumerator value, so a lookup by kind is a plain index, while a lookup by id
// scans the rows. Message text is built in two steps: the row is fetched by kind, then the
// caller's detail replaces the placeholder. Everything in the table is constant, so there is no
// setup order to respect.
constexpr FindingLevel kWarn = FindingLevel::kWarning;

// A row's position must equal its enumerator's value, so a new kind goes in at the matching place
// and the array size rises with it. A "{0}" in a message marks where the detail goes. Where it
// directly follows a word, as in "'{' not closed{0}", the detail must bring its own leading space.
constexpr std::array<FindingKindInfo, 12> kKinds = {{
    {K::kStrayClose, "stray-close", "a '}' that closes no block", kWarn,
     kUnderBothRules, "'}' closes no open block",
     "A closing brace comes where no block is open; every marker after it "
     "is off by one. Only the first in a file is told."},
    {K::kUnclosedBlock, "unclosed-block",
     "a '{' still open at the end of the file", kWarn, kUnderBothRules,
     "'{' not closed{0}",
     "The file ends with blocks open. Under C rules the place is the '{' "
     "meant to be closed: the block whose own '}' is missing by the "
     "indentation (a '{' ending a wrapped head counts at the head's first "
     "line), said as probably, with the '}' that closed it in its stead; "
     "under the listing's rules, the outermost."},
    {K::kBranchDepth, "branch-depth",
     "a conditional's branches change the depth differently", kWarn,
     kUnderBothRules, "the branches of this conditional change the depth by{0}",
     "The branches of one #if ... #endif leave different numbers of blocks "
     "open, so the code after it nests differently in each configuration. "
     "Under C rules a later conditional on the same condition that makes "
     "up for it (extern \"C\" {) silences it."},
    {K::kUnterminatedConditional, "unterminated-conditional",
     "an #if with no #endif", kWarn, kUnderBothRules, "#if without #endif",
     "A conditional is still open at the end of the file. Under the "
     "listing's rules a keyword inside a comment or a name on a directive "
     "line, such as '#endif /* if X */' or '#include \"notify.h\"', is taken "
     "as a conditional."},
    {K::kStrayElse, "stray-else", "an #else or #elif with no #if", kWarn,
     kUnderCRules, "{0} without #if",
     "An #else or #elif comes where no conditional is open."},
    {K::kStrayEndif, "stray-endif", "an #endif with no #if", kWarn,
     kUnderCRules, "#endif without #if",
     "An #endif comes where no conditional is open."},
    {K::kUnterminatedComment, "unterminated-comment",
     "a block comment still open at the end of the file", kWarn,
     kUnderBothRules, "comment not closed at the end",
     "The file ends inside a block comment; in a listing of several files "
     "it covers the start of the next one."},
    {K::kUnterminatedLiteral, "unterminated-literal",
     "a string or character literal not closed on its line", kWarn,
     kUnderCRules, "{0} literal not closed on its line",
     "A quote opens a literal that its line does not close; the braces "
     "after it on the line are taken as text."},
    {K::kBraceBalance, "brace-balance",
     "the trailer's raw brace balance is not 0", kWarn, kUnderListingRules,
     "the brace balance is {0}, not 0",
     "Counting every '{' and '}' outside comments, literals and directives "
     "does not come to 0."},
    {K::kListingSize, "listing-size",
     "a listing many times the size of its source", kWarn, kUnderBothRules,
     "the listing is over {0} times the size of its source",
     "Markers repeat for every piece of a line deep in blocks, so that one "
     "long line can make a very large listing."},
    {K::kPageSize, "page-size", "a page that leaves out markers", kWarn,
     kUnderBothRules,
     "the page leaves out the markers from here on: a page shows {0} of them "
     "at most (lines deep in blocks repeat their markers on every line)",
     "Lines deep in blocks repeat their markers on every line, so that a page "
     "would grow with the square of the depth; the listing has them all."},
    {K::kDivisionByZero, "division-by-zero",
     "a condition that divides by zero under the configuration", kWarn,
     kUnderBothRules,
     "this condition divides by zero in some build: its branch is not known",
     "Under the known symbols an #if or #elif reaches a division or "
     "remainder by zero, which the preprocessor refuses; the branch is "
     "neither compiled nor ruled out. Only a configuration (-D, -U, "
     "--defines-from, --kconfig, --compile-commands) makes it."},
}};

// Compares each row's kind with its index at compile time. A row left out at the end is caught
// too: it would be zero-filled, and kind 0 does not match a later index.
constexpr bool InEnumOrder() {
  for (size_t i = 0; i < kKinds.size(); ++i)
    if (static_cast<size_t>(kKinds[i].kind) != i) return false;
  return true;
}
// Info indexes by enumerator value, so a swapped pair of rows would silently give one kind the
// other's text; this stops the build instead.
static_assert(InEnumOrder());

}  // namespace

// The span views static storage, so it stays valid for the whole run.
std::span<const FindingKindInfo> FindingKinds() { return kKinds; }

const FindingKindInfo& Info(FindingKind kind) {
  // There is no bounds check: the kind must be one that has a row.
  return kKinds[static_cast<size_t>(kind)];
}

// The match is exact and case-sensitive; an unknown id gives nullopt, which the caller has to
// handle.
std::optional<FindingKind> FindingKindById(std::string_view id) {
  for (const FindingKindInfo& k : kKinds)
    if (k.id == id) return k.kind;
  return std::nullopt;
}

std::string FindingText(FindingKind kind, std::string_view detail) {
  const std::string_view m = Info(kind).message;
  const size_t at = m.find("{0}");
  // A message without a placeholder is returned whole and the detail is ignored.
  if (at == std::string_view::npos) return std::string(m);
  std::string text;
  text.reserve(m.size() + detail.size());
  // With "the brace balance is {0}, not 0" and detail "2", at is 21, so the text resumes at 24,
  // giving "the brace balance is 2, not 0". A placeholder at the very end leaves an empty tail.
  // Only the first placeholder is replaced.
  text.append(m.substr(0, at)).append(detail).append(m.substr(at + 3));
  return text;
}

std::string_view LevelName(FindingLevel level) {
  switch (level) {
    case FindingLevel::kError: return "error";
    case FindingLevel::kWarning: return "warning";
    case FindingLevel::kNote: return "note";
  }
  // Reached only by a value outside the three cases, which is then named as a warning.
  return "warning";
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Every kind of finding, once: its stable id, what it means, how loud it is,
// under which rules it is made, and its message. The watches, the messages
// on standard error, the JSON, the language server's codes and the manual
// all take them from here.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace nestmark {

enum class FindingKind : unsigned char {
  kStrayClose,
  kUnclosedBlock,
  kBranchDepth,
  kUnterminatedConditional,
  kStrayElse,
  kStrayEndif,
  kUnterminatedComment,
  kUnterminatedLiteral,
  kBraceBalance,
  kListingSize,
  kPageSize,
  kDivisionByZero,
};

enum class FindingLevel : unsigned char { kError, kWarning, kNote };

// The rule sets a kind is made under, as bits.
enum FindingRules : unsigned char {
  kUnderListingRules = 1,
  kUnderCRules = 2,
  kUnderBothRules = 3,
};

struct FindingKindInfo {
  FindingKind kind;
  std::string_view id;           // "unclosed-block": stable, for machines
  std::string_view description;  // one line, for lists of the kinds
  FindingLevel level;            // as reported unless told otherwise
  unsigned char rules;           // FindingRules bits
  // The message, with "{0}" where the finding's own detail goes (nothing
  // when it has none).
  std::string_view message;
  std::string_view help;  // what it means and what to do about it
};

// All kinds, in the order of the enum.
std::span<const FindingKindInfo> FindingKinds();
const FindingKindInfo& Info(FindingKind kind);
inline std::string_view Id(FindingKind kind) { return Info(kind).id; }
std::optional<FindingKind> FindingKindById(std::string_view id);
// The kind's message with `detail` in its place.
std::string FindingText(FindingKind kind, std::string_view detail = {});
std::string_view LevelName(FindingLevel level);  // "warning"

}  // namespace nestmark

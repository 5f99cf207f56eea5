// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/finding_kinds.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace nestmark {
namespace {

// The table and both lookups must agree: an id leads back to its own kind, and no two entries
// share one, since the set's insert reports a repeat as false.
TEST(FindingKinds, EachKindIsDescribedOnceAndFoundByItsId) {
  std::set<std::string_view> ids;
  for (const FindingKindInfo& k : FindingKinds()) {
    EXPECT_TRUE(ids.insert(k.id).second) << k.id;
    EXPECT_EQ(FindingKindById(k.id), k.kind);
    // Addresses are compared, so Info() has to return the table's own entry; an equal copy would
    // fail.
    EXPECT_EQ(&Info(k.kind), &k);
    EXPECT_FALSE(k.description.empty() || k.help.empty() ||
                 k.message.empty())
        << k.id;
    EXPECT_NE(k.rules & kUnderBothRules, 0) << k.id;
    // Ids are for machines: lower case words and dashes.
    for (char c : k.id) EXPECT_TRUE(c == '-' || (c >= 'a' && c <= 'z')) << k.id;
  }
  // Part of an id, here the start of "unclosed-block", finds nothing.
  EXPECT_EQ(FindingKindById("unclosed"), std::nullopt);
  EXPECT_EQ(FindingKindById(""), std::nullopt);
}

// Details go in verbatim, at the start, middle or end of the message, so the blank before "(2
// blocks" belongs to the detail and an empty one leaves no gap.
TEST(FindingKinds, TheDetailTakesItsPlaceInTheMessage) {
  const struct {
    FindingKind kind;
    std::string_view detail;
    std::string text;
  } cases[] = {
      {FindingKind::kStrayClose, "", "'}' closes no open block"},
      {FindingKind::kStrayElse, "#elif", "#elif without #if"},
      {FindingKind::kUnclosedBlock, "", "'{' not closed"},
      {FindingKind::kUnclosedBlock, " (2 blocks open at the end)",
       "'{' not closed (2 blocks open at the end)"},
      {FindingKind::kBraceBalance, "-1", "the brace balance is -1, not 0"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindingText(c.kind, c.detail), c.text);
}

// A file that can't be opened yields an empty string, which the caller has to check for.
std::string Read(const std::string& path) {
  std::ifstream in(std::string(NESTMARK_SOURCE_DIR) + "/" + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lists of kinds for readers name every kind that the watches make.
TEST(FindingKinds, TheManualAndTheDocsNameEveryKind) {
  const std::string readme = Read("README.md");
  const std::string json_doc = Read("docs/json-output.md");
  const std::string manual = Read("cli/options.table");
  ASSERT_FALSE(readme.empty() || json_doc.empty() || manual.empty());
  for (const FindingKindInfo& k : FindingKinds()) {
    const std::string id(k.id);
    std::string roff;
    // The manual source escapes dashes, so "stray-close" is sought as "stray\-close".
    for (char c : id) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // Backquotes on both sides keep an id from matching inside a longer one.
    EXPECT_NE(readme.find("`" + id + "`"), std::string::npos) << id;
    EXPECT_NE(json_doc.find("`" + id + "`"), std::string::npos) << id;
    EXPECT_NE(manual.find(" " + roff), std::string::npos) << id;
  }
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/sarif_output.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace nestmark {
namespace {

const SarifRule kRules[] = {
    {"stray-close", "a '}' that closes no block", "help", "warning"},
    {"branch-depth", "branches differ", "help", "warning"},
};

nlohmann::json Log(const std::vector<Finding>& findings,
                   const std::map<int64_t, std::string>& lines,
                   std::string_view path = "src/a.c") {
  SarifLog log("/work/tree/", "/work/tree", "1.2.3", kRules);
  log.Add(path, findings, lines,
          [](const Finding&) { return std::string_view("in this one"); });
  return nlohmann::json::parse(log.Text(false));
}

TEST(UriPath, EncodesAllButUnreservedAndSlashes) {
  EXPECT_EQ(UriPath("src/a-b_c.~d.c"), "src/a-b_c.~d.c");
  EXPECT_EQ(UriPath("a b%#?\xff\xc3\xa9.c"), "a%20b%25%23%3F%FF%C3%A9.c");
}

TEST(SarifLog, PlacesRelativeToTheRootInCodePoints) {
  const nlohmann::json log =
      Log({{3, 5, FindingKind::kBranchDepth, "depth", 1}},
          {{3, "\xc3\xa9\xc3\xa9#else"}, {1, "  #if A"}});
  const auto& run = log["runs"][0];
  EXPECT_EQ(run["columnKind"], "unicodeCodePoints");
  EXPECT_EQ(run["originalUriBaseIds"]["SRCROOT"]["uri"], "file:///work/tree/");
  EXPECT_EQ(run["tool"]["driver"]["rules"][1]["id"], "branch-depth");
  const auto& result = run["results"][0];
  EXPECT_EQ(result["ruleId"], "branch-depth");
  EXPECT_EQ(result["ruleIndex"], 1);
  EXPECT_EQ(result["message"]["text"], "depth.");
  const auto& where = result["locations"][0]["physicalLocation"];
  EXPECT_EQ(where["artifactLocation"]["uri"], "src/a.c");
  EXPECT_EQ(where["artifactLocation"]["uriBaseId"], "SRCROOT");
  EXPECT_EQ(where["region"]["startLine"], 3);
  EXPECT_EQ(where["region"]["startColumn"], 3);  // after two é
  const auto& related = result["relatedLocations"][0];
  EXPECT_EQ(related["physicalLocation"]["region"]["startLine"], 1);
  EXPECT_EQ(related["physicalLocation"]["region"]["startColumn"], 3);
  EXPECT_EQ(related["message"]["text"], "in this one.");
  // Outside the root: an absolute URI.
  EXPECT_EQ(Log({{1, 1, FindingKind::kStrayClose, "t", 0}}, {},
                "../x y.c")["runs"][0]["results"][0]["locations"][0]
                           ["physicalLocation"]["artifactLocation"],
            (nlohmann::json{{"uri", "file:///work/x%20y.c"}}));
}

// The fingerprint depends on the kind and the lines' text, blanks aside,
// and tells apart the same finding twice in a file: lines that move or
// are re-indented keep it.
TEST(SarifLog, FingerprintsStayWhenLinesMove) {
  auto prints = [](const std::vector<Finding>& findings,
                   const std::map<int64_t, std::string>& lines) {
    std::vector<std::string> out;
    const nlohmann::json log = Log(findings, lines);
    for (const auto& r : log["runs"][0]["results"])
      out.push_back(r["partialFingerprints"]["nestmarkStructure/v1"]);
    return out;
  };
  const auto before = prints({{2, 1, FindingKind::kStrayClose, "t", 0},
                              {5, 1, FindingKind::kStrayClose, "t", 0}},
                             {{2, "}"}, {5, "}"}});
  const auto after = prints({{12, 5, FindingKind::kStrayClose, "t", 0},
                             {15, 1, FindingKind::kStrayClose, "t", 0}},
                            {{12, "    }"}, {15, "}"}});
  EXPECT_EQ(before, after);
  EXPECT_NE(before[0], before[1]);
  EXPECT_NE(prints({{2, 1, FindingKind::kStrayClose, "t", 0}}, {{2, "} x"}})[0],
            before[0]);
}

TEST(SarifLog, ResultsPastTheLimitAreLeftOutAndSaid) {
  std::vector<Finding> many(kSarifMaxResults + 3,
                            Finding{1, 1, FindingKind::kStrayClose, "t", 0});
  const nlohmann::json log = Log(many, {});
  EXPECT_EQ(log["runs"][0]["results"].size(), kSarifMaxResults);
  EXPECT_EQ(log["runs"][0]["invocations"][0]["toolExecutionNotifications"][0]
               ["message"]["text"],
            "3 further results were left out: a run holds at most 25000.");
}

}  // namespace
}  // namespace nestmark

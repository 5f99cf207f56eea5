// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli --json: one object per source, from the listing's own pass.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"

namespace nestmark {
namespace {

using nlohmann::json;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::vector<json> Lines(const std::string& text) {
  std::vector<json> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(json::parse(line));
  return out;
}

class JsonOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.Path("port.c"),
              "#ifdef WIN32\nint open_port(HANDLE h) {\n#else\n"
              "int open_port(int fd) {\n#endif\n  if (ready(fd)) {\n"
              "    return 1;\n  }\n  return 0;\n}\n");
    // Ends inside a comment, which covers the start of the next source.
    WriteFile(dir.Path("open.c"), "int a;\n/* {\n");
    WriteFile(dir.Path("after.c"), "} */ int b() {\n");
  }
  TempDir dir;
};

TEST_F(JsonOutput, DescribesBlocksConditionalsAndFindings) {
  testing::RunResult r = testing::Run(
      NESTMARK_CLI, {"--json=-", dir.Path("port.c"), dir.Path("missing.c")});
  EXPECT_EQ(r.status, 1);
  std::vector<json> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  const json& port = lines[0];
  EXPECT_EQ(port["version"], 2);
  EXPECT_EQ(port["path"], dir.Path("port.c"));
  EXPECT_EQ(port["lines"], 10);  // as wc -l counts them
  EXPECT_EQ(port["settings"]["marker_code"], ':');
  // Two heads, one in each branch of conditional 0, and the body's if.
  // Under C rules the first branch goes on after the #endif: its head's
  // block is the one the body closes.
  const json& blocks = port["blocks"];
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0]["open"], json({{"line", 2}, {"column", 25}}));
  EXPECT_EQ(blocks[0]["close"], json({{"line", 10}, {"column", 1}}));
  EXPECT_EQ(blocks[0]["branch"], json({{"conditional", 0}, {"ordinal", 0}}));
  EXPECT_EQ(blocks[1]["branch"], json({{"conditional", 0}, {"ordinal", 1}}));
  EXPECT_TRUE(blocks[1]["close"].is_null());
  EXPECT_EQ(blocks[2]["parent"], 0);
  EXPECT_EQ(blocks[2]["depth"], 2);
  EXPECT_TRUE(blocks[2]["branch"].is_null());
  EXPECT_EQ(port["conditionals"],
            json::parse(R"([{"lines":[1,3,5],"closed":true,"branch":null}])"));
  // Under C rules its structure is sound.
  EXPECT_EQ(port["settings"]["rules"], "c");
  EXPECT_EQ(port["findings"], json::array());
  EXPECT_TRUE(port["error"].is_null());
  // A source that cannot be read still has its line, with the reason.
  EXPECT_TRUE(lines[1]["lines"].is_null());
  EXPECT_NE(lines[1]["error"].get<std::string>().find("No such file"),
            std::string::npos);
}

// Under a configuration each branch tells whether it is compiled, and the
// object which lines are ruled out; without one neither is there.
TEST_F(JsonOutput, BranchesUnderAConfiguration) {
  WriteFile(dir.Path("c.c"),
            "#if defined(A) && B > 1\na\n#elif C\nc\n#else\ne\n#endif\n"
            "#ifdef A\n#  if 1\n#  endif\nx\n#endif\n");
  const json known = Lines(testing::Run(NESTMARK_CLI, {"--json=-", "-U", "A",
                                                        "-o", "/dev/null",
                                                        dir.Path("c.c")})
                               .out)[0];
  EXPECT_EQ(known["settings"]["configuration"], json({"-U A"}));
  EXPECT_EQ(known["conditionals"][0]["active"], json({false, nullptr, nullptr}));
  EXPECT_EQ(known["conditionals"][1]["active"], json({false}));
  // Inside a branch ruled out, a conditional and its directive lines are.
  EXPECT_EQ(known["conditionals"][2]["active"], json({false}));
  EXPECT_EQ(known["inactive_lines"], json::parse("[[2,2],[9,11]]"));
  const json plain = Lines(testing::Run(NESTMARK_CLI, {"--json=-", "-o",
                                                        "/dev/null",
                                                        dir.Path("c.c")})
                               .out)[0];
  EXPECT_FALSE(plain.contains("inactive_lines"));
  EXPECT_FALSE(plain["conditionals"][0].contains("active"));
  EXPECT_FALSE(plain["settings"].contains("configuration"));
}

TEST_F(JsonOutput, SameForEveryJobCountWithTheListingFromOnePass) {
  const std::vector<std::string> srcs = {
      dir.Path("open.c"), dir.Path("after.c"), dir.Path("port.c")};
  std::vector<std::string> plain = {"-o", dir.Path("plain.txt")};
  plain.insert(plain.end(), srcs.begin(), srcs.end());
  ASSERT_EQ(testing::Run(NESTMARK_CLI, plain).status, 0);
  std::string first;
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir.Path(std::string("j") + jobs + ".jsonl");
    const std::string listing = dir.Path(std::string("j") + jobs + ".txt");
    // Under the listing's rules, whose comment state carries.
    std::vector<std::string> args = {
        "-j",
        jobs,
        "--view-rules=listing",
        "--json=" + out,
        "--html=" + dir.Path(std::string("view") + jobs),
        "-o",
        listing};
    args.insert(args.end(), srcs.begin(), srcs.end());
    testing::RunResult r = testing::Run(NESTMARK_CLI, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(ReadFile(listing), ReadFile(dir.Path("plain.txt")));
    const std::string text = ReadFile(out);
    std::vector<json> lines = Lines(text);
    ASSERT_EQ(lines.size(), 3u);
    // after.c starts inside open.c's comment: its "}" is no stray close,
    // and its block is the one left open.
    EXPECT_EQ(lines[0]["findings"][0]["kind"], "unterminated-comment");
    ASSERT_EQ(lines[1]["blocks"].size(), 1u);
    EXPECT_EQ(lines[1]["blocks"][0]["open"]["column"], 14);
    EXPECT_EQ(lines[1]["findings"][0]["kind"], "unclosed-block");
    if (first.empty()) first = text;
    EXPECT_EQ(text, first);
  }
}

// A line is written as its structure is made: straight to a file in its
// turn, held when made ahead up to a size (a larger one is made again in
// its turn), whole to a pipe. Every way gives the same bytes, and the
// listing beside them is the one -o alone gives.
TEST_F(JsonOutput, EveryWayOfWritingALineGivesTheSameBytes) {
  std::string blocks = "#if A\nf() {\n#else\ng() {\n#endif\n";
  for (int i = 0; i < 30000; ++i) blocks += "  if (x) { y; }\n";
  blocks += "}\n";
  WriteFile(dir.Path("big.c"), blocks);
  // Blocks that all wait for the first to close: more held than a line
  // made ahead may hold.
  std::string inside = "{\n";
  for (int i = 0; i < 20000; ++i) inside += "{}\n";
  WriteFile(dir.Path("held.c"), inside + "}\n");
  // A listing that is handed on to be written before its line grows large.
  std::string late;
  for (int i = 0; i < 100000; ++i) late += "int a_long_name;\n";
  WriteFile(dir.Path("late.c"), late + blocks);
  const std::vector<std::string> srcs = {dir.Path("port.c"),
                                         dir.Path("late.c"),
                                         dir.Path("held.c"), dir.Path("big.c")};
  std::vector<std::string> plain = {"-o", dir.Path("plain.txt")};
  plain.insert(plain.end(), srcs.begin(), srcs.end());
  ASSERT_EQ(testing::Run(NESTMARK_CLI, plain).status, 0);
  testing::RunResult piped = testing::Run(
      NESTMARK_CLI, {"-j", "1", "--json=-", srcs[0], srcs[1], srcs[2],
                     srcs[3]});
  ASSERT_EQ(piped.status, 0) << piped.err;
  const std::vector<json> lines = Lines(piped.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[3]["blocks"].size(), 30002u);
  EXPECT_EQ(lines[3]["lines"], 30006);
  EXPECT_GT(piped.out.size(), 2u << 20);
  for (const char* jobs : {"1", "8"}) {
    SCOPED_TRACE(jobs);
    const std::string out = dir.Path(std::string("j") + jobs + ".jsonl");
    const std::string listing = dir.Path(std::string("j") + jobs + ".txt");
    std::vector<std::string> args = {"-j", jobs, "--json=" + out, "-o",
                                     listing};
    args.insert(args.end(), srcs.begin(), srcs.end());
    testing::RunResult r = testing::Run(NESTMARK_CLI, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), piped.out);
    EXPECT_EQ(ReadFile(listing), ReadFile(dir.Path("plain.txt")));
    // Beside a listing that cannot be taken back.
    args[4] = "/dev/null";
    r = testing::Run(NESTMARK_CLI, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(out), piped.out + piped.out);
  }
}

}  // namespace
}  // namespace nestmark

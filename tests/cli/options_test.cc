// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nestmark::cli {
namespace {

bool Parse(std::vector<std::string> args, Options& o, std::string& error) {
  args.insert(args.begin(), "nestmark-cli");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return ParseOptions(static_cast<int>(args.size()), argv.data(), o, error);
}

TEST(ParseOptions, ReadsEveryOption) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"-o", "out.txt", "-m", ".", "-s", "3", "-k",
                     "--line-buffered", "-j", "3", "a.c", "-", "dir"},
                    o, error))
      << error;
  EXPECT_EQ(o.output, "out.txt");
  EXPECT_EQ(o.process.MarkerChar, '.');
  EXPECT_EQ(o.process.SpaceCount, 3);
  EXPECT_TRUE(o.process.KeepIndent);
  EXPECT_EQ(o.flush, FlushMode::kEveryLine);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.c", "-", "dir"}));

  Options l;
  ASSERT_TRUE(Parse({"a.c", "--output=r.txt", "--marker-code=255",
                     "--spaces=100", "--", "-k"},
                    l, error))
      << error;
  EXPECT_EQ(l.output, "r.txt");
  EXPECT_EQ(l.process.MarkerChar, 255);
  EXPECT_EQ(l.process.SpaceCount, 100);
  EXPECT_FALSE(l.process.KeepIndent);
  EXPECT_EQ(l.flush, FlushMode::kBlocks);
  EXPECT_EQ(l.sources, (std::vector<std::string>{"a.c", "-k"}));
}

TEST(ParseOptions, DefaultsMatchTheWindow) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"a.c"}, o, error));
  EXPECT_EQ(o.process.MarkerChar, ':');
  EXPECT_EQ(o.process.SpaceCount, 0);
  EXPECT_FALSE(o.process.KeepIndent);
  EXPECT_TRUE(o.output.empty());
}

TEST(ParseOptions, RejectsBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"-k"},
      {"-m", "ab", "a.c"},
      {"-m", "", "a.c"},
      {"--marker-code=0", "a.c"},
      {"--marker-code=256", "a.c"},
      {"--marker-code=5x", "a.c"},
      {"-s", "101", "a.c"},
      {"-s", "-1", "a.c"},
      {"-s", "", "a.c"},
      {"--spaces=+1", "a.c"},
      {"--bogus", "a.c"},
      {"-x", "a.c"},
      {"a.c", "-o"},
      {"-o", "", "a.c"},
      {"-j", "0", "a.c"},
      {"--jobs=x", "a.c"},
  };
  for (const auto& args : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

TEST(ParseOptions, HelpAndVersionNeedNoSource) {
  for (const char* flag : {"--help", "-h", "--version", "-V"}) {
    Options o;
    std::string error;
    EXPECT_TRUE(Parse({flag}, o, error)) << flag;
  }
}

}  // namespace
}  // namespace nestmark::cli

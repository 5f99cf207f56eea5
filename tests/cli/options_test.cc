// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/options.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

#include "engine/settings.h"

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
                     "--line-buffered", "-j", "3", "-n", "a.c", "-", "dir"},
                    o, error))
      << error;
  EXPECT_EQ(o.output, "out.txt");
  EXPECT_EQ(o.process.MarkerChar, '.');
  EXPECT_EQ(o.process.SpaceCount, 3);
  EXPECT_TRUE(o.process.KeepIndent);
  EXPECT_TRUE(o.process.LineNumbers);
  EXPECT_EQ(o.flush, FlushMode::kEveryLine);
  EXPECT_EQ(o.jobs, 3);
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.c", "-", "dir"}));

  Options l;
  ASSERT_TRUE(
      Parse({"a.c", "--output=r.txt", "--marker-code=255", "--spaces=100",
             "--json", "first.jsonl", "--json=r.jsonl", "--", "-k"},
            l, error))
      << error;
  EXPECT_EQ(l.output, "r.txt");
  EXPECT_EQ(l.json, "r.jsonl");
  EXPECT_EQ(l.process.MarkerChar, 255);
  EXPECT_EQ(l.process.SpaceCount, 100);
  EXPECT_FALSE(l.process.KeepIndent);
  EXPECT_EQ(l.flush, FlushMode::kBlocks);
  EXPECT_EQ(l.sources, (std::vector<std::string>{"a.c", "-k"}));
}

TEST(ParseOptions, ChoosingFilesAndMessages) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"a.c", "--files-from=one", "-Werror", "--line-ends=lf",
                     "--include=*.c", "--exclude", "t_*", "--exclude-dir=.git",
                     "-0", "b", "--files-from", "-", "--color", "--progress"},
                    o, error))
      << error;
  EXPECT_EQ(o.warnings, Options::Warnings::kError);
  EXPECT_EQ(o.process.LineEnds, ProcessOptions::LineEnd::kLf);
  EXPECT_EQ(o.list_separator, '\0');
  EXPECT_EQ(o.color, Options::When::kAlways);
  EXPECT_EQ(o.progress, Options::When::kAlways);
  EXPECT_EQ(o.sources, (std::vector<std::string>{"a.c", "b"}));
  // Each list keeps its place among the SOURCE arguments.
  ASSERT_EQ(o.lists.size(), 2u);
  EXPECT_EQ(o.lists[0].path, "one");
  EXPECT_EQ(o.lists[0].after, 1u);
  EXPECT_EQ(o.lists[1].path, "-");
  EXPECT_EQ(o.lists[1].after, 2u);
  EXPECT_TRUE(o.selection.TakesFile("x.c"));
  EXPECT_FALSE(o.selection.TakesFile("t_x.c"));
  EXPECT_FALSE(o.selection.TakesFile("x.h"));
  EXPECT_FALSE(o.selection.EntersDir(".git"));

  // -W alone, and the last of each choice counts.
  Options l;
  ASSERT_TRUE(Parse(
      {"-W", "--color=always", "--color=never", "--progress", "--no-progress",
       "--line-ends=lf", "--line-ends=crlf", "--files-from=list"},
      l, error))
      << error;
  EXPECT_EQ(l.warnings, Options::Warnings::kOn);
  EXPECT_EQ(l.color, Options::When::kNever);
  EXPECT_EQ(l.progress, Options::When::kNever);
  EXPECT_EQ(l.process.LineEnds, ProcessOptions::LineEnd::kCrLf);
  EXPECT_TRUE(l.sources.empty());
}

TEST(ParseOptions, DefaultsMatchTheWindow) {
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"a.c"}, o, error));
  EXPECT_EQ(o.process.MarkerChar, ':');
  EXPECT_EQ(o.process.SpaceCount, 0);
  EXPECT_FALSE(o.process.KeepIndent);
  EXPECT_FALSE(o.process.LineNumbers);
  EXPECT_TRUE(o.output.empty());
  EXPECT_TRUE(o.json.empty());
  EXPECT_EQ(o.process.LineEnds, ProcessOptions::LineEnd::kCrLf);
  EXPECT_EQ(o.color, Options::When::kAuto);
  EXPECT_EQ(o.progress, Options::When::kAuto);
  EXPECT_EQ(o.list_separator, '\n');
}

// Every listing setting's description is an option: each end of its range
// or each of its names reaches ProcessOptions, a value past the range is
// refused, and --help states the range and the default the description has.
TEST(ParseOptions, EveryListingSettingIsAnOptionByItsDescription) {
  std::string help;  // its lines as one, the way they read
  for (char c : UsageText())
    if (!std::isspace(static_cast<unsigned char>(c)) || help.back() != ' ')
      help += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
  for (const ListingSetting& d : kListingSettings) {
    const std::string flag = "--" + std::string(d.flag);
    const int def = d.Default();
    std::vector<std::pair<std::vector<std::string>, int>> given;
    switch (d.kind) {
      case SettingKind::kFlag: given = {{{flag}, 1}}; break;
      case SettingKind::kChoice:
        given = {{{flag + "=" + std::string(d.choices[0])}, 0},
                 {{flag + "=" + std::string(d.choices[1])}, 1}};
        EXPECT_NE(help.find(std::string(d.Choice(def)) + " (the default)"),
                  std::string::npos)
            << flag;
        break;
      case SettingKind::kByte:
        given = {{{flag, "\x7f"}, 0x7f},
                 {{flag + "-code=" + std::to_string(d.lo)}, d.lo},
                 {{flag + "-code=" + std::to_string(d.hi)}, d.hi}};
        EXPECT_NE(
            help.find(std::to_string(d.lo) + " to " + std::to_string(d.hi)),
            std::string::npos)
            << flag;
        EXPECT_NE(help.find("(default " +
                            std::string(1, static_cast<char>(def)) + ")"),
                  std::string::npos)
            << flag;
        break;
      case SettingKind::kNumber:
        given = {{{flag + "=" + std::to_string(d.lo)}, d.lo},
                 {{flag + "=" + std::to_string(d.hi)}, d.hi}};
        EXPECT_NE(
            help.find(std::to_string(d.lo) + " to " + std::to_string(d.hi) +
                      " (default " + std::to_string(def) + ")"),
            std::string::npos)
            << flag;
        break;
    }
    for (auto& [args, value] : given) {
      Options o;
      std::string error;
      args.push_back("a.c");
      ASSERT_TRUE(Parse(args, o, error)) << args[0] << ": " << error;
      EXPECT_EQ(d.get(o.process), value) << args[0];
    }
    if (d.kind == SettingKind::kNumber || d.kind == SettingKind::kByte) {
      Options o;
      std::string error;
      const std::string code = d.kind == SettingKind::kByte ? "-code" : "";
      EXPECT_FALSE(Parse({flag + code + "=" + std::to_string(d.hi + 1), "a.c"},
                         o, error))
          << flag;
    }
  }
}

TEST(ParseOptions, RejectsBadUsage) {
  const std::vector<std::vector<std::string>> cases = {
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
      {"-j", "1025", "a.c"},
      {"--jobs=x", "a.c"},
      {"--listing-limit=x", "a.c"},
      {"--listing-limit=1048577", "a.c"},
      {"-Wall", "a.c"},
      {"--warnings=all", "a.c"},
      {"--line-ends=cr", "a.c"},
      {"--line-ends", "a.c"},
      {"--color=sometimes", "a.c"},
      {"--color=", "a.c"},
      {"--files-from=", "a.c"},
      {"--json=", "a.c"},
      {"a.c", "--json"},
      {"--files-from=-", "-"},
      {"-o", "-", "--json=-", "a.c"},  // one stream cannot hold both
  };
  for (const auto& args : cases) {
    Options o;
    std::string error;
    EXPECT_FALSE(Parse(args, o, error)) << ::testing::PrintToString(args);
    EXPECT_FALSE(error.empty());
  }
}

// As cat and grep do: no SOURCE is standard input, and -j 0 is the default.
TEST(ParseOptions, NoSourceReadsStandardInput) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-k"}, {"-0"}, {"-j", "0"}}) {
    Options o;
    std::string error;
    ASSERT_TRUE(Parse(args, o, error)) << error;
    EXPECT_EQ(o.sources, std::vector<std::string>{"-"});
    EXPECT_EQ(o.jobs, 0);
  }
  // A list is a source: standard input stays free for it.
  Options o;
  std::string error;
  ASSERT_TRUE(Parse({"--files-from=-"}, o, error)) << error;
  EXPECT_TRUE(o.sources.empty());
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

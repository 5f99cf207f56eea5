// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "run/file_processor.h"
#include "support/files.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

// The entries of a list, and what was refused, as "!" and the error.
std::vector<std::string> ReadList(const std::string& text, char separator) {
  TempDir dir;
  WriteFile(dir.Path("list"), text);
  int fd = open(dir.Path("list").c_str(), O_RDONLY);
  std::vector<std::string> got;
  ReadPathList(
      fd, "list", separator, [&](std::string&& p) { got.push_back(p); },
      [&](const std::string& e) { got.push_back("!" + e); });
  close(fd);
  return got;
}

TEST(ReadPathList, NewlinesOrNuls) {
  using V = std::vector<std::string>;
  EXPECT_EQ(ReadList("a.c\nsub dir/b.c\n", '\n'), (V{"a.c", "sub dir/b.c"}));
  // Empty entries are skipped; the last entry needs no separator.
  EXPECT_EQ(ReadList("\na.c\n\n\nb.c", '\n'), (V{"a.c", "b.c"}));
  EXPECT_EQ(ReadList("", '\n'), V{});
  // With NULs, a newline is part of a name, as find -print0 writes it.
  EXPECT_EQ(ReadList(std::string("a\nb.c\0c.c\0\0", 11), '\0'),
            (V{"a\nb.c", "c.c"}));

  int fd = open("/", O_RDONLY | O_DIRECTORY);
  V got;
  ReadPathList(
      fd, "/", '\n', [&](std::string&& p) { got.push_back(p); },
      [&](const std::string& e) { got.push_back("!" + e); });
  EXPECT_EQ(got, V{"!/: Is a directory"});
  close(fd);
}

// A list that cannot be what it says is told entry by entry, in place; one
// that never ends in a path stops, so that memory does not follow it.
TEST(ReadPathList, RefusesWhatCannotBeAPath) {
  using V = std::vector<std::string>;
  const std::string nul_in_line =
      "!list:2: a NUL byte in a newline-separated list (-0 reads lists "
      "separated by NULs)";
  EXPECT_EQ(ReadList(std::string("a.c\nb.c\0/etc/passwd\nc.c\n", 24), '\n'),
            (V{"a.c", nul_in_line, "c.c"}));
  // git ls-files -z read without -0: one entry, refused.
  EXPECT_EQ(ReadList(std::string("a.c\0b.c\0", 8), '\n'),
            (V{nul_in_line.substr(0, 6) + "1" + nul_in_line.substr(7)}));
  EXPECT_EQ(ReadList("a.c\n" + std::string(5000, 'x') + "\nb.c\n", '\n'),
            (V{"a.c", "!list:2: an entry longer than any path; the rest of "
                      "the list is not read"}));
}

TEST(CollectSources, ListsInTheirPlaceAmongTheArguments) {
  TempDir dir;
  WriteFile(dir.Path("d/x.c"), "");
  WriteFile(dir.Path("d/y.h"), "");
  WriteFile(dir.Path("one"), dir.Path("d") + "\n-\n" + dir.Path("z.txt"));
  WriteFile(dir.Path("two"), "b.c\n");
  Options o;
  o.sources = {"a.c", "-", "c.c"};
  o.lists = {
      {dir.Path("one"), 1}, {dir.Path("two"), 3}, {dir.Path("missing"), 3}};
  std::vector<std::string> errors;
  std::vector<ListingSource> sources =
      CollectSources(o, [&](const std::string& e) { errors.push_back(e); });
  std::vector<std::pair<std::string, int>> got;
  for (const ListingSource& s : sources) got.emplace_back(s.path, s.fd);
  // A directory in a list is searched; - in a list is a file of that name.
  EXPECT_EQ(got,
            (std::vector<std::pair<std::string, int>>{{"a.c", -1},
                                                      {dir.Path("d/x.c"), -1},
                                                      {dir.Path("d/y.h"), -1},
                                                      {"-", -1},
                                                      {dir.Path("z.txt"), -1},
                                                      {"-", 0},
                                                      {"c.c", -1},
                                                      {"b.c", -1}}));
  EXPECT_EQ(errors, std::vector<std::string>{dir.Path("missing") +
                                             ": No such file or directory"});
}

// Through the program: one run over a list gives the listing of one run
// over the same files, a block comment carried from file to file included;
// a missing entry is named, and the rest still listed.
TEST(FilesFrom, OneRunOverTheList) {
  TempDir dir;
  std::string a = dir.Path("a.c"), b = dir.Path("b b.c"),
              c = dir.Path("new\nline.c"), missing = dir.Path("missing.c");
  WriteFile(a, "int f() { /* open {\n");
  WriteFile(b, "} */ {\n}\n");
  WriteFile(c, "x {\n");
  testing::RunResult args = testing::Run(NESTMARK_CLI, {"-j", "1", a, b, c});
  ASSERT_EQ(args.status, 0);

  testing::RunResult nul = testing::Run(
      NESTMARK_CLI, {"-0", "--files-from=-"},
      a + std::string(1, '\0') + b + std::string(1, '\0') + c + '\0');
  EXPECT_EQ(nul.status, 0) << nul.err;
  EXPECT_TRUE(nul.out == args.out);

  WriteFile(dir.Path("list"), a + "\n\n" + missing + "\n" + b + "\n");
  testing::RunResult lines =
      testing::Run(NESTMARK_CLI, {"--files-from", dir.Path("list"), "-j", "3"});
  EXPECT_EQ(lines.status, 1);
  EXPECT_EQ(lines.err,
            "nestmark-cli: " + missing + ": No such file or directory\n");
  EXPECT_TRUE(lines.out == testing::Run(NESTMARK_CLI, {"-j", "1", a, b}).out);

  testing::RunResult no_list =
      testing::Run(NESTMARK_CLI, {"--files-from", dir.Path("nolist"), a});
  EXPECT_EQ(no_list.status, 1);
  EXPECT_EQ(no_list.err, "nestmark-cli: " + dir.Path("nolist") +
                             ": No such file or directory\n");
  EXPECT_EQ(testing::Run(NESTMARK_CLI, {"--files-from=-", "-"}).status, 2);
}

}  // namespace
}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/file_selection.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/source_walk.h"
#include "support/deep_folders.h"
#include "support/files.h"

namespace nestmark::cli {
namespace {

using testing::TempDir;
using testing::WriteFile;

// The paths a walk found, in order, each marked "=" when it was seen to be
// a regular file.
std::vector<std::string> Paths(const SourceEntries& entries,
                               bool marks = false) {
  std::vector<std::string> paths;
  for (const SourceEntry& e : entries)
    paths.push_back((marks && e.regular ? "=" : "") + e.source.path);
  return paths;
}

TEST(IsCodeFileName, TheNamesCAndCppToolsMap) {
  for (const char* name :
       {"a.c",   "a.h",   "a.C",   "a.H",      "a.cc",  "a.cp",
        "a.cpp", "a.cxx", "a.c++", "a.CPP",    "a.CXX", "a.hh",
        "a.hp",  "a.hpp", "a.hxx", "a.h++",    "a.inl", "a.ipp",
        "a.tcc", "a.tpp", "x.y.c", ".hidden.h"})
    EXPECT_TRUE(IsCodeFileName(name)) << name;
  for (const char* name : {"", "c", ".c", "a.", "a.cs", "a.Cc", "a.hXX",
                           "a.c.orig", "a.txt", "Makefile", "a.c~", "a.CC"})
    EXPECT_FALSE(IsCodeFileName(name)) << name;
}

// One small tree, walked with the rules of each row.
TEST(FindSources, NameSetAndGlobs) {
  TempDir dir;
  const std::string root = dir.Path("t");
  for (const char* f :
       {"a.c", "b.H", "c.c++", "d.inl", "e.txt", "test_f.c", "g.cc",
        "build/h.c", "build/i.txt", "src/j.tpp", "src/test/k.c", ".git/l.c",
        ".github/r.c", ".hg/m.c", "src/.svn/n.c", ".bzr/o.c", "_darcs/p.c",
        "src/CVS/q.c"})
    WriteFile(root + "/" + f, "{}\n");

  struct Row {
    std::vector<std::pair<char, std::string>> rules;  // i, e or d, and a glob
    std::vector<std::string> found;
  };
  // The folders of version control are skipped at every depth.
  const std::vector<Row> rows = {
      {{},
       {".github/r.c", "a.c", "b.H", "build/h.c", "c.c++", "d.inl", "g.cc",
        "src/j.tpp", "src/test/k.c", "test_f.c"}},
      // --include replaces the name set; names, not paths, are matched.
      {{{'i', "*.txt"}}, {"build/i.txt", "e.txt"}},
      {{{'i', "*.c"}, {'i', "*.txt"}},
       {".github/r.c", "a.c", "build/h.c", "build/i.txt", "e.txt", "src/test/k.c",
        "test_f.c"}},
      {{{'i', "src/*"}}, {}},
      // --exclude takes from the name set.
      {{{'e', "test_*"}, {'e', "*.[cC]"}},
       {"b.H", "c.c++", "d.inl", "g.cc", "src/j.tpp"}},
      // The last glob that matches decides.
      {{{'i', "*.c"}, {'e', "test_*"}},
       {".github/r.c", "a.c", "build/h.c", "src/test/k.c"}},
      {{{'e', "test_*"}, {'i', "*.c"}},
       {".github/r.c", "a.c", "build/h.c", "src/test/k.c", "test_f.c"}},
      // --exclude-dir at every depth, by name.
      {{{'d', ".*"}, {'d', "test"}, {'d', "bui?d"}},
       {"a.c", "b.H", "c.c++", "d.inl", "g.cc", "src/j.tpp", "test_f.c"}},
      {{{'d', "src/test"}},
       {".github/r.c", "a.c", "b.H", "build/h.c", "c.c++", "d.inl", "g.cc",
        "src/j.tpp", "src/test/k.c", "test_f.c"}},
      // The folder walked is entered, whatever its name.
      {{{'d', "t"}, {'i', "*.inl"}}, {"d.inl"}},
  };
  for (const Row& row : rows) {
    FileSelection selection;
    for (const auto& [kind, glob] : row.rules) {
      if (kind == 'i') selection.Include(glob);
      if (kind == 'e') selection.Exclude(glob);
      if (kind == 'd') selection.ExcludeDir(glob);
    }
    for (int threads : {1, 4}) {
      SourceEntries files;
      std::vector<std::string> errors;
      FindSources(
          root, selection, files,
          [&](const std::string& e) { errors.push_back(e); }, threads);
      std::vector<std::string> want;
      for (const std::string& f : row.found) want.push_back(root + "/" + f);
      std::string what =
          ::testing::PrintToString(row.rules) + " " + std::to_string(threads);
      EXPECT_EQ(Paths(files), want) << what;
      if (want.empty()) {
        EXPECT_EQ(errors,
                  std::vector<std::string>{root + ": no source file found"})
            << what;
      } else {
        EXPECT_EQ(errors, std::vector<std::string>{}) << what;
      }
    }
  }
}

// A folder of version control named itself is walked, as any named folder.
TEST(FindSources, AFolderOfVersionControlIsWalkedWhenNamed) {
  TempDir dir;
  WriteFile(dir.Path(".git/hooks/a.c"), "{}\n");
  SourceEntries files;
  FindSources(dir.Path(".git"), FileSelection(), files,
              [](const std::string& e) { ADD_FAILURE() << e; });
  EXPECT_EQ(Paths(files), std::vector<std::string>{dir.Path(".git/hooks/a.c")});
}

// Folders read on several threads give the files and the errors, in order,
// of one walk: folders that cannot be read at every depth of the tree.
TEST(FindSources, ThreadsFindWhatOneWalkFinds) {
  TempDir dir;
  const std::string root = dir.Path("t");
  // Names that sort around the '/' of a folder's paths: '-' and '.' come
  // before it, '0' after.
  std::vector<std::string> all = {"a.c",   "x/b.c",   "x/y/c.c", "x/y/z/d.c",
                                  "w/e.c", "w/v/f.c", "x.c",     "x-/g.c",
                                  "x0.c",  "w/v.c",   "w/v0/h.c"};
  for (const std::string& f : all) WriteFile(root + "/" + f, "{}\n");
  ASSERT_EQ(symlink("a.c", (root + "/link.c").c_str()), 0);
  all.push_back("link.c");
  testing::TooDeep top(root + "/deep"), middle(root + "/x/deep"),
      below(root + "/x/y/deep"), other(root + "/w/v/deep");
  // Byte-wise order of the whole paths; links are not marked regular.
  std::vector<std::string> want;
  for (const std::string& f : all)
    want.push_back((f == "link.c" ? "" : "=") + root + "/" + f);
  std::sort(want.begin(), want.end(), [](const auto& a, const auto& b) {
    return a.substr(a[0] == '=') < b.substr(b[0] == '=');
  });
  SourceEntries one;
  std::vector<std::string> one_errors;
  FindSources(root, FileSelection{}, one,
              [&](const std::string& e) { one_errors.push_back(e); });
  EXPECT_EQ(Paths(one, true), want);
  EXPECT_EQ(one_errors.size(), 4u);
  for (int threads : {2, 4, 64}) {
    SourceEntries files;
    std::vector<std::string> errors;
    FindSources(
        root, FileSelection{}, files,
        [&](const std::string& e) { errors.push_back(e); }, threads);
    EXPECT_EQ(Paths(files, true), want) << threads;
    EXPECT_EQ(errors, one_errors) << threads;
  }
  // Appended to steps already there, the same paths follow them.
  SourceEntries joined;
  joined.AddError("before: reason");
  joined.AddSource("-", 0, false);
  joined.Append(std::move(one));
  std::vector<std::string> after = Paths(joined, true);
  EXPECT_EQ(joined[0].error, "before: reason");
  EXPECT_EQ(joined[1].source.fd, 0);
  EXPECT_EQ(std::vector<std::string>(after.begin() + 2, after.end()), want);
}

TEST(FindSources, AnUnreadableFolderIsOneError) {
  TempDir dir;
  for (int threads : {1, 4}) {
    SourceEntries files;
    std::vector<std::string> errors;
    FindSources(
        dir.Path("missing"), FileSelection{}, files,
        [&](const std::string& e) { errors.push_back(e); }, threads);
    EXPECT_EQ(errors, std::vector<std::string>{dir.Path("missing") +
                                               ": No such file or directory"});
  }
}

}  // namespace
}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The lines of a git work tree that a change since a revision added or
// altered, so that findings can be limited to what a change touched.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nestmark::cli {

class ChangedLines {
 public:
  // Asks git, in the work tree around the current folder, what changed
  // since `revision` ("HEAD" before the first commit is the empty tree).
  // Returns "" or why it cannot be told.
  std::string Load(const std::string& revision);

  // The output of `git diff -U0` in the work tree whose top folder is
  // `top`, and the files git tracks there (NUL-separated, as `git ls-files
  // -z` writes them).
  void Parse(const std::string& top, std::string_view diff,
             std::string_view tracked);

  // Whether line `line` of the source at `path` changed: true for every
  // line of a file git does not track.
  bool Changed(const std::string& path, int64_t line) const;

 private:
  std::string Key(const std::string& path) const;
  std::string top_;
  // First and last line of each altered range, by path below the top.
  std::map<std::string, std::vector<std::pair<int64_t, int64_t>>> changed_;
  std::set<std::string> tracked_;
};

// A path as git writes it in a diff's header: as it is, or in double
// quotes with C escapes.
std::string UnquoteGitPath(std::string_view quoted);

}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Which names a directory walk takes: the C and C++ names, or the globs of
// --include, --exclude and --exclude-dir as grep reads them.
#pragma once

#include <string>
#include <vector>

namespace nestmark::cli {

// True for the names that C and C++ tools take as sources and headers:
// .c .h .C .H .cc .cp .cpp .cxx .c++ .CPP .CXX .hh .hp .hpp .hxx .h++ .inl
// .ipp .tcc .tpp, after a name of at least one byte.
bool IsCodeFileName(const char* name);

// True for the folders in which version control keeps its own files (.git
// .hg .svn .bzr _darcs CVS): a walk skips them, as ctags and ripgrep do,
// since their sources are old copies of those around them.
bool IsVersionControlFolder(const char* name);

class FileSelection {
 public:
  // Rules in the order given. Among the --include and --exclude globs that
  // match a name, the last one decides; when none matches, the name is
  // taken only if there is no --include and it is a code file name.
  void Include(std::string glob) { files_.push_back({std::move(glob), true}); }
  void Exclude(std::string glob) { files_.push_back({std::move(glob), false}); }
  void ExcludeDir(std::string glob) { dirs_.push_back(std::move(glob)); }

  // Whether a walk lists the file with this base name.
  bool TakesFile(const char* name) const;
  // Whether a walk enters the folder with this base name: never one of
  // version control.
  bool EntersDir(const char* name) const;

  bool HasInclude() const;

 private:
  struct Rule {
    std::string glob;
    bool include;
  };
  std::vector<Rule> files_;
  std::vector<std::string> dirs_;
};

}  // namespace nestmark::cli

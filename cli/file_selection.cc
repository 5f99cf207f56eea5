// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/file_selection.h"

#include <fnmatch.h>

#include <cstring>

namespace nestmark::cli {

bool IsCodeFileName(const char* name) {
  static const char* const kExtensions[] = {
      "c",   "h",  "C",  "H",   "cc",  "cp",  "cpp", "cxx", "c++", "CPP",
      "CXX", "hh", "hp", "hpp", "hxx", "h++", "inl", "ipp", "tcc", "tpp"};
  const char* dot = strrchr(name, '.');
  if (!dot || dot == name) return false;
  for (const char* ext : kExtensions)
    if (strcmp(dot + 1, ext) == 0) return true;
  return false;
}

bool FileSelection::HasInclude() const {
  for (const Rule& r : files_)
    if (r.include) return true;
  return false;
}

bool FileSelection::TakesFile(const char* name) const {
  for (auto r = files_.rbegin(); r != files_.rend(); ++r)
    if (fnmatch(r->glob.c_str(), name, 0) == 0) return r->include;
  return !HasInclude() && IsCodeFileName(name);
}

bool IsVersionControlFolder(const char* name) {
  static const char* const kFolders[] = {".git", ".hg",    ".svn",
                                         ".bzr", "_darcs", "CVS"};
  for (const char* folder : kFolders)
    if (strcmp(name, folder) == 0) return true;
  return false;
}

bool FileSelection::EntersDir(const char* name) const {
  if (IsVersionControlFolder(name)) return false;
  for (const std::string& glob : dirs_)
    if (fnmatch(glob.c_str(), name, 0) == 0) return false;
  return true;
}

}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nestmark::cli {

namespace {

bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
}

void Walk(const std::string& dir, std::vector<std::string>& files,
          const std::function<void(const std::string&)>& on_error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    on_error(dir + ": " + strerror(errno));
    return;
  }
  std::string prefix = dir;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
  std::vector<std::string> subdirs;
  errno = 0;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    std::string path = prefix + e->d_name;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(path.c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      subdirs.push_back(std::move(path));
    } else if ((type == DT_REG || type == DT_LNK) &&
               IsCodeFileName(e->d_name)) {
      // A link counts when it leads to a regular file.
      struct stat st;
      if (type == DT_REG ||
          (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
        files.push_back(std::move(path));
    }
    errno = 0;
  }
  if (errno != 0) on_error(dir + ": " + strerror(errno));
  closedir(d);
  for (const std::string& sub : subdirs) Walk(sub, files, on_error);
}

}  // namespace

bool IsCodeFileName(const std::string& name) {
  static const char* const kSuffixes[] = {".c",   ".cpp", ".h",  ".cc",
                                          ".cxx", ".hpp", ".hh", ".hxx"};
  for (const char* s : kSuffixes)
    if (EndsWith(name, s)) return true;
  return false;
}

void FindSources(const std::string& dir, std::vector<std::string>& files,
                 const std::function<void(const std::string&)>& on_error) {
  size_t first = files.size();
  Walk(dir, files, on_error);
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
}

}  // namespace nestmark::cli

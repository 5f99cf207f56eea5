// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "engine/file_processor.h"

#include "engine/file_processor.h"

namespace nestmark::cli {

namespace {

// False when `dir` itself cannot be opened.
bool Walk(const std::string& dir, const FileSelection& selection,
          std::vector<std::string>& files,
          const std::function<void(const std::string&)>& on_error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    on_error(PathError(dir, errno));
    return false;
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
      if (selection.EntersDir(e->d_name)) subdirs.push_back(std::move(path));
    } else if ((type == DT_REG || type == DT_LNK) &&
               selection.TakesFile(e->d_name)) {
      // A link counts when it leads to a regular file.
      struct stat st;
      if (type == DT_REG ||
          (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)))
        files.push_back(std::move(path));
    }
    errno = 0;
  }
  if (errno != 0) on_error(PathError(dir, errno));
  closedir(d);
  for (const std::string& sub : subdirs) Walk(sub, selection, files, on_error);
  return true;
}

}  // namespace

void FindSources(const std::string& dir, const FileSelection& selection,
                 std::vector<std::string>& files,
                 const std::function<void(const std::string&)>& on_error) {
  size_t first = files.size();
  // A walk that finds nothing says so: an empty listing with no word would
  // read as success.
  if (Walk(dir, selection, files, on_error) && files.size() == first)
    on_error(dir + ": no source file found");
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
}

}  // namespace nestmark::cli

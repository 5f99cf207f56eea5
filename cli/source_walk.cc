// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <system_error>
#include <thread>

#include "cli/program_end.h"
#include "engine/file_processor.h"

namespace nestmark::cli {

namespace {

using ErrorSink = std::function<void(const std::string&)>;

// Reads the folder `dir` alone: the files it holds that `selection` takes
// go to `files`, the folders to enter to `subdirs`. False when `dir` itself
// cannot be opened.
bool ReadFolder(const std::string& dir, const FileSelection& selection,
                std::vector<std::string>& files,
                std::vector<std::string>& subdirs, const ErrorSink& on_error) {
  DIR* d = opendir(dir.c_str());
  if (!d) {
    on_error(PathError(dir, errno));
    return false;
  }
  std::string prefix = dir;
  if (prefix.empty() || prefix.back() != '/') prefix += '/';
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
  return true;
}

// False when `dir` itself cannot be opened.
bool Walk(const std::string& dir, const FileSelection& selection,
          std::vector<std::string>& files, const ErrorSink& on_error) {
  std::vector<std::string> subdirs;
  if (!ReadFolder(dir, selection, files, subdirs, on_error)) return false;
  for (const std::string& sub : subdirs) Walk(sub, selection, files, on_error);
  return true;
}

// A folder two levels down, walked on its own; its errors are told in the
// order one walk would tell them.
struct Subtree {
  std::string dir;
  std::vector<std::string> files;
  std::vector<std::string> errors;
};

// The walk on several threads: the top two levels are read first, then the
// folders below them are walked at once.
bool WalkOnThreads(const std::string& dir, const FileSelection& selection,
                   std::vector<std::string>& files, const ErrorSink& on_error,
                   int threads) {
  std::vector<std::string> top;
  if (!ReadFolder(dir, selection, files, top, on_error)) return false;
  // In the order one walk meets them: the errors of a top folder, then its
  // subtrees.
  struct Top {
    std::vector<std::string> errors;
    size_t first = 0, last = 0;  // its subtrees
  };
  std::vector<Top> tops(top.size());
  std::vector<Subtree> subtrees;
  for (size_t k = 0; k < top.size(); ++k) {
    std::vector<std::string> below;
    ReadFolder(top[k], selection, files, below,
               [&](const std::string& e) { tops[k].errors.push_back(e); });
    tops[k].first = subtrees.size();
    for (std::string& b : below) subtrees.push_back({std::move(b), {}, {}});
    tops[k].last = subtrees.size();
  }
  std::atomic<size_t> next{0};
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < subtrees.size();) {
      Subtree& t = subtrees[k];
      Walk(t.dir, selection, t.files,
           [&](const std::string& e) { t.errors.push_back(e); });
    }
  };
  std::vector<std::thread> pool;
  {
    EndingSignalsBlocked blocked;  // for the helpers
    const size_t helpers =
        std::min(static_cast<size_t>(threads - 1), subtrees.size());
    for (size_t t = 0; t < helpers; ++t) {
      try {
        pool.emplace_back(work);
      } catch (const std::system_error&) {
        break;  // the rest is walked here
      }
    }
  }
  work();
  for (std::thread& t : pool) t.join();
  for (const Top& t : tops) {
    for (const std::string& e : t.errors) on_error(e);
    for (size_t k = t.first; k < t.last; ++k) {
      for (const std::string& e : subtrees[k].errors) on_error(e);
      files.insert(files.end(),
                   std::make_move_iterator(subtrees[k].files.begin()),
                   std::make_move_iterator(subtrees[k].files.end()));
    }
  }
  return true;
}

}  // namespace

void FindSources(const std::string& dir, const FileSelection& selection,
                 std::vector<std::string>& files, const ErrorSink& on_error,
                 int threads) {
  size_t first = files.size();
  const bool opened =
      threads > 1 ? WalkOnThreads(dir, selection, files, on_error, threads)
                  : Walk(dir, selection, files, on_error);
  // A walk that finds nothing says so: an empty listing with no word would
  // read as success.
  if (opened && files.size() == first) on_error(dir + ": no source file found");
  std::sort(files.begin() + static_cast<std::ptrdiff_t>(first), files.end());
}

}  // namespace nestmark::cli

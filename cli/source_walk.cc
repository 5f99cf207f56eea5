// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_walk.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "run/ending_signals.h"
#include "run/file_processor.h"

namespace nestmark::cli {

namespace {

using ErrorSink = std::function<void(const std::string&)>;

// What a folder holds that the walk takes: files to list and folders to
// enter.
struct Item {
  std::string name;
  enum Kind : unsigned char { kFile, kRegular, kFolder } kind;
};

// In the order of the paths below them: a folder sorts as its name with a
// '/' after it, so that "a.c" comes before "a/b.c" ('.' is below '/').
// Sorting each folder so and walking it in order gives every path of the
// tree in byte-wise order, and memory holds one folder a level.
bool Before(const Item& a, const Item& b) {
  const size_t n = std::min(a.name.size(), b.name.size());
  const int c = memcmp(a.name.data(), b.name.data(), n);
  if (c != 0) return c < 0;
  auto at = [n](const Item& i) -> int {  // the byte after the common part
    if (i.name.size() > n) return static_cast<unsigned char>(i.name[n]);
    return i.kind == Item::kFolder ? '/' : -1;
  };
  return at(a) < at(b);
}

std::string Prefix(const std::string& dir) {
  return dir.empty() || dir.back() != '/' ? dir + '/' : dir;
}

// The folders that the walk's threads hold open. One that finds no
// descriptor free waits for another thread to close its folder, so that a
// low descriptor limit fails only where one thread, which holds one folder
// at a time, would fail too.
class FolderDescriptors {
 public:
  DIR* Open(const std::string& dir) {
    for (;;) {
      uint64_t closes;
      {
        std::lock_guard lock(mu_);
        closes = closes_;
        ++busy_;
      }
      DIR* d = opendir(dir.c_str());
      if (d) return d;
      const int err = errno;
      std::unique_lock lock(mu_);
      --busy_;
      cv_.notify_all();
      if (err == EMFILE || err == ENFILE)
        cv_.wait(lock, [&] { return closes_ != closes || busy_ == 0; });
      if ((err != EMFILE && err != ENFILE) || closes_ == closes) {
        errno = err;
        return nullptr;
      }
    }
  }
  void Close(DIR* d) {
    closedir(d);
    {
      std::lock_guard lock(mu_);
      --busy_;
      ++closes_;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  size_t busy_ = 0;      // threads opening or holding a folder
  uint64_t closes_ = 0;  // folders closed so far
};

// Reads the folder `dir` alone into `items`, in order. False when `dir`
// itself cannot be opened. `shared`, when given, is the threads' count of
// the folders open.
bool ReadFolder(const std::string& dir, const FileSelection& selection,
                std::vector<Item>& items, const ErrorSink& on_error,
                FolderDescriptors* shared = nullptr) {
  DIR* d = shared ? shared->Open(dir) : opendir(dir.c_str());
  if (!d) {
    on_error(PathError(dir, errno));
    return false;
  }
  const std::string prefix = Prefix(dir);
  std::string path;
  errno = 0;
  while (dirent* e = readdir(d)) {
    if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0) continue;
    unsigned char type = e->d_type;
    auto full = [&]() -> const std::string& {
      path.assign(prefix).append(e->d_name);
      return path;
    };
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (lstat(full().c_str(), &st) != 0) continue;
      type = S_ISDIR(st.st_mode)   ? DT_DIR
             : S_ISLNK(st.st_mode) ? DT_LNK
             : S_ISREG(st.st_mode) ? DT_REG
                                   : DT_UNKNOWN;
    }
    if (type == DT_DIR) {
      if (selection.EntersDir(e->d_name))
        items.push_back({e->d_name, Item::kFolder});
    } else if ((type == DT_REG || type == DT_LNK) &&
               selection.TakesFile(e->d_name)) {
      // A link counts when it leads to a regular file; it is looked at
      // again when opened, as it may lead elsewhere by then.
      struct stat st;
      if (type == DT_REG)
        items.push_back({e->d_name, Item::kRegular});
      else if (stat(full().c_str(), &st) == 0 && S_ISREG(st.st_mode))
        items.push_back({e->d_name, Item::kFile});
    }
    errno = 0;
  }
  if (errno != 0) on_error(PathError(dir, errno));
  if (shared) {
    shared->Close(d);
  } else {
    closedir(d);
  }
  std::sort(items.begin(), items.end(), Before);
  return true;
}

// The files of one folder, in order, with the folders among them walked by
// `enter`.
template <class Enter>
void Emit(const std::string& dir, const std::vector<Item>& items,
          SourceEntries& files, const Enter& enter) {
  const std::string prefix = Prefix(dir);
  uint32_t folder = UINT32_MAX;
  for (size_t k = 0; k < items.size(); ++k) {
    const Item& i = items[k];
    if (i.kind == Item::kFolder) {
      enter(prefix + i.name, k);
      continue;
    }
    if (folder == UINT32_MAX) folder = files.AddFolder(prefix);
    files.AddFile(folder, i.name, i.kind == Item::kRegular);
  }
}

// False when `dir` itself cannot be opened.
bool Walk(const std::string& dir, const FileSelection& selection,
          SourceEntries& files, const ErrorSink& on_error,
          FolderDescriptors* shared = nullptr) {
  std::vector<Item> items;
  if (!ReadFolder(dir, selection, items, on_error, shared)) return false;
  Emit(dir, items, files, [&](const std::string& sub, size_t) {
    Walk(sub, selection, files, on_error, shared);
  });
  return true;
}

// A folder two levels down, walked on its own.
struct Subtree {
  std::string dir;
  SourceEntries files;
  std::vector<std::string> errors;
};

// The walk on several threads: the top two levels are read first, then the
// folders below them are walked at once, and all is put together in the
// order, files and errors, of one walk.
bool WalkOnThreads(const std::string& dir, const FileSelection& selection,
                   SourceEntries& files, const ErrorSink& on_error,
                   int threads) {
  std::vector<Item> top;
  if (!ReadFolder(dir, selection, top, on_error)) return false;
  // The folders one level down, read here: their own files, kept compact,
  // and the folders in them, each walked as a subtree, where they come
  // among those files.
  struct Second {
    std::vector<std::string> errors;
    SourceEntries files;
    std::vector<std::pair<size_t, size_t>> below;  // (files before, subtree)
  };
  std::vector<Second> second(top.size());
  std::vector<Subtree> subtrees;
  const std::string prefix = Prefix(dir);
  for (size_t k = 0; k < top.size(); ++k) {
    if (top[k].kind != Item::kFolder) continue;
    const std::string sub = prefix + top[k].name;
    Second& s = second[k];
    std::vector<Item> items;
    ReadFolder(sub, selection, items,
               [&](const std::string& e) { s.errors.push_back(e); });
    Emit(sub, items, s.files, [&](const std::string& path, size_t) {
      s.below.push_back({s.files.size(), subtrees.size()});
      subtrees.push_back({path, {}, {}});
    });
  }
  std::atomic<size_t> next{0};
  FolderDescriptors shared;
  auto work = [&] {
    for (size_t k; (k = next.fetch_add(1)) < subtrees.size();) {
      Subtree& t = subtrees[k];
      Walk(
          t.dir, selection, t.files,
          [&](const std::string& e) { t.errors.push_back(e); }, &shared);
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
  Emit(dir, top, files, [&](const std::string&, size_t k) {
    Second& s = second[k];
    for (const std::string& e : s.errors) on_error(e);
    size_t from = 0;
    for (const auto& [before, j] : s.below) {
      files.AppendRange(s.files, from, before);
      from = before;
      Subtree& t = subtrees[j];
      for (const std::string& e : t.errors) on_error(e);
      files.Append(std::move(t.files));
    }
    files.AppendRange(s.files, from, s.files.size());
    s.files = SourceEntries();
  });
  return true;
}

}  // namespace

void FindSources(const std::string& dir, const FileSelection& selection,
                 SourceEntries& files, const ErrorSink& on_error, int threads) {
  const size_t first = files.size();
  const bool opened =
      threads > 1 ? WalkOnThreads(dir, selection, files, on_error, threads)
                  : Walk(dir, selection, files, on_error);
  // A walk that finds nothing says so: an empty listing with no word would
  // read as success.
  if (opened && files.size() == first) on_error(dir + ": no source file found");
}

}  // namespace nestmark::cli

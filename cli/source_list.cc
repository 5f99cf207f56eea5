// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/parallel_lister.h"
#include "cli/source_walk.h"
#include "engine/file_processor.h"

namespace nestmark::cli {

namespace {

using ErrorSink = std::function<void(const std::string&)>;
using Entries = std::vector<SourceEntry>;

void AddPath(const std::string& path, const Options& options,
             Entries& sources) {
  struct stat st;
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::vector<std::string> files;
    // Folders are read on as many threads as files are listed on.
    const int threads = JobCount(options);
    FindSources(
        path, options.selection, files,
        [&](const std::string& e) {
          sources.push_back({{}, e});
        },
        threads);
    for (std::string& f : files)
      sources.push_back({ListingSource{std::move(f)}, {}});
  } else {
    sources.push_back({ListingSource{path}, {}});
  }
}

void AddList(const Options::FileList& list, const Options& options,
             Entries& sources) {
  auto on_error = [&](const std::string& e) { sources.push_back({{}, e}); };
  const bool from_stdin = list.path == "-";
  const std::string name = from_stdin ? "standard input" : list.path;
  int fd =
      from_stdin ? STDIN_FILENO : open(list.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    on_error(PathError(name, errno));
    return;
  }
  std::vector<std::string> paths;
  std::string error = ReadPathList(fd, name, options.list_separator, paths);
  if (!from_stdin) close(fd);
  for (const std::string& p : paths) AddPath(p, options, sources);
  if (!error.empty()) on_error(error);
}

}  // namespace

std::string ReadPathList(int fd, const std::string& name, char separator,
                         std::vector<std::string>& paths) {
  std::string text;
  char buf[65536];
  int error = 0;
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
  }
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    if (end > at) paths.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return error ? PathError(name, error) : std::string();
}

std::vector<SourceEntry> CollectEntries(const Options& options) {
  Entries sources;
  auto list = options.lists.begin();
  for (size_t i = 0; i <= options.sources.size(); ++i) {
    for (; list != options.lists.end() && list->after == i; ++list)
      AddList(*list, options, sources);
    if (i == options.sources.size()) break;
    const std::string& arg = options.sources[i];
    if (arg == "-") {
      sources.push_back({ListingSource{"-", STDIN_FILENO}, {}});
    } else {
      AddPath(arg, options, sources);
    }
  }
  return sources;
}

std::vector<ListingSource> CollectSources(const Options& options,
                                          const ErrorSink& on_error) {
  std::vector<ListingSource> sources;
  for (SourceEntry& e : CollectEntries(options)) {
    if (e.error.empty())
      sources.push_back(std::move(e.source));
    else
      on_error(e.error);
  }
  return sources;
}

}  // namespace nestmark::cli

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "cli/source_walk.h"
#include "run/file_processor.h"
#include "run/parallel_lister.h"

namespace nestmark::cli {

namespace {

using ErrorSink = std::function<void(const std::string&)>;
using Entries = SourceEntries;

void AddPath(const std::string& path, const Options& options,
             Entries& sources) {
  struct stat st;
  const bool known = stat(path.c_str(), &st) == 0;
  if (known && S_ISDIR(st.st_mode)) {
    SourceEntries files;
    // Folders are read on as many threads as files are listed on.
    const int threads = JobCount(options);
    FindSources(
        path, options.selection, files,
        [&](const std::string& e) { sources.AddError(e); }, threads);
    sources.Append(std::move(files));
  } else {
    sources.AddSource(path, -1, known && S_ISREG(st.st_mode));
  }
}

void AddList(const Options::FileList& list, const Options& options,
             Entries& sources) {
  auto on_error = [&](const std::string& e) { sources.AddError(e); };
  const bool from_stdin = list.path == "-";
  const std::string name = from_stdin ? "standard input" : list.path;
  int fd =
      from_stdin ? STDIN_FILENO : open(list.path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    on_error(PathError(name, errno));
    return;
  }
  ReadPathList(
      fd, name, options.list_separator,
      [&](std::string&& p) { AddPath(p, options, sources); }, on_error);
  if (!from_stdin) close(fd);
}

}  // namespace

void ReadPathList(int fd, const std::string& name, char separator,
                  const std::function<void(std::string&&)>& on_path,
                  const std::function<void(const std::string&)>& on_error) {
  // No path is longer: open(2) refuses one of PATH_MAX bytes or more.
  constexpr size_t kLongest = PATH_MAX;
  std::string entry;
  int64_t number = 1;    // of the entry under way
  bool has_nul = false;  // in a newline-separated list
  auto refuse = [&](const char* reason) {
    on_error(name + ":" + std::to_string(number) + ": " + reason);
  };
  auto end_entry = [&] {
    if (has_nul)
      refuse(
          "a NUL byte in a newline-separated list (-0 reads lists "
          "separated by NULs)");
    else if (!entry.empty())
      on_path(std::move(entry));
    entry.clear();
    has_nul = false;
    ++number;
  };
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      on_error(PathError(name, errno));
      return;
    }
    if (n == 0) break;
    for (const char *p = buf, *end = buf + n; p < end;) {
      const char* sep = static_cast<const char*>(
          memchr(p, separator, static_cast<size_t>(end - p)));
      const char* stop = sep ? sep : end;
      if (separator != '\0' && memchr(p, '\0', static_cast<size_t>(stop - p)))
        has_nul = true;
      entry.append(p, stop);
      if (entry.size() >= kLongest) {
        refuse(has_nul ? "a NUL byte in a newline-separated list (-0 reads "
                         "lists separated by NULs); the rest of the list is "
                         "not read"
                       : "an entry longer than any path; the rest of the "
                         "list is not read");
        return;
      }
      if (!sep) break;
      end_entry();
      p = sep + 1;
    }
  }
  if (!entry.empty() || has_nul) end_entry();
}

SourceEntries CollectEntries(const Options& options) {
  Entries sources;
  auto list = options.lists.begin();
  for (size_t i = 0; i <= options.sources.size(); ++i) {
    for (; list != options.lists.end() && list->after == i; ++list)
      AddList(*list, options, sources);
    if (i == options.sources.size()) break;
    const std::string& arg = options.sources[i];
    if (arg == "-") {
      sources.AddSource("-", STDIN_FILENO, false);
    } else {
      AddPath(arg, options, sources);
    }
  }
  return sources;
}

std::vector<ListingSource> CollectSources(const Options& options,
                                          const ErrorSink& on_error) {
  std::vector<ListingSource> sources;
  for (SourceEntry e : CollectEntries(options)) {
    if (e.error.empty())
      sources.push_back(std::move(e.source));
    else
      on_error(e.error);
  }
  return sources;
}

int JobCount(const Options& options) {
  if (options.flush == FlushMode::kEveryLine) return 1;
  return options.jobs > 0 ? options.jobs : AvailableProcessors();
}

}  // namespace nestmark::cli

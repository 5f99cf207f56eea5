// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/changed_lines.h"

#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace nestmark::cli {

namespace {

// The tree with no files, which every git knows by this name.
constexpr const char* kEmptyTree = "4b825dc642cb6eb9a060e54bf8d69288fbee4904";

// Runs git with `args`; its standard output goes into `out`, its errors to
// ours when `show_errors`. Returns its exit status, or -1.
int Git(const std::vector<std::string>& args, std::string& out,
        bool show_errors) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null",
                                   O_RDONLY, 0);
  if (!show_errors)
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null",
                                     O_WRONLY, 0);
  // Settings that would change the diff's form are set aside.
  std::vector<std::string> all = {"git",
                                  "-c",
                                  "core.quotePath=true",
                                  "-c",
                                  "diff.noprefix=false",
                                  "-c",
                                  "diff.mnemonicPrefix=false",
                                  "-c",
                                  "color.ui=never"};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  const int err =
      posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (err != 0) {
    close(pipe_fds[0]);
    return -1;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = read(pipe_fds[0], buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    out.append(buffer, static_cast<size_t>(got));
  }
  close(pipe_fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string RealPath(const std::string& path) {
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return {};
  std::string r = real;
  free(real);
  return r;
}

int64_t Number(std::string_view& s) {
  int64_t n = 0;
  while (!s.empty() && s[0] >= '0' && s[0] <= '9') {
    if (n < (INT64_MAX - 9) / 10) n = n * 10 + (s[0] - '0');
    s.remove_prefix(1);
  }
  return n;
}

}  // namespace

std::string UnquoteGitPath(std::string_view q) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"')
    return std::string(q);
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (size_t i = 0; i < q.size(); ++i) {
    if (q[i] != '\\' || i + 1 == q.size()) {
      out.push_back(q[i]);
      continue;
    }
    const char c = q[++i];
    if (c >= '0' && c <= '7') {
      int v = 0;
      for (int k = 0; k < 3 && i < q.size() && q[i] >= '0' && q[i] <= '7'; ++k)
        v = v * 8 + (q[i++] - '0');
      --i;
      out.push_back(static_cast<char>(v));
      continue;
    }
    static const std::string_view kFrom = "abtnvfr", kTo = "\a\b\t\n\v\f\r";
    const size_t at = kFrom.find(c);
    out.push_back(at == std::string_view::npos ? c : kTo[at]);
  }
  return out;
}

void ChangedLines::Parse(const std::string& top, std::string_view diff,
                         std::string_view tracked) {
  top_ = top;
  changed_.clear();
  tracked_.clear();
  for (size_t from = 0; from < tracked.size();) {
    size_t end = tracked.find('\0', from);
    if (end == std::string_view::npos) end = tracked.size();
    if (end > from) tracked_.emplace(tracked.substr(from, end - from));
    from = end + 1;
  }
  std::vector<std::pair<int64_t, int64_t>>* ranges = nullptr;
  while (!diff.empty()) {
    const size_t nl = diff.find('\n');
    std::string_view line = diff.substr(0, nl);
    diff.remove_prefix(nl == std::string_view::npos ? diff.size() : nl + 1);
    if (line.rfind("+++ ", 0) == 0) {
      std::string path = UnquoteGitPath(line.substr(4));
      ranges = nullptr;
      if (path.rfind("b/", 0) == 0) ranges = &changed_[path.substr(2)];
    } else if (line.rfind("@@ -", 0) == 0 && ranges) {
      const size_t plus = line.find(" +");
      if (plus == std::string_view::npos) continue;
      std::string_view s = line.substr(plus + 2);
      const int64_t start = Number(s);
      int64_t count = 1;
      if (!s.empty() && s[0] == ',') {
        s.remove_prefix(1);
        count = Number(s);
      }
      // What was removed touches the lines on either side of it.
      if (count == 0)
        ranges->push_back({std::max<int64_t>(start, 1), start + 1});
      else
        ranges->push_back({start, start + count - 1});
    }
  }
}

std::string ChangedLines::Key(const std::string& path) const {
  const std::string real = RealPath(path);
  if (real.size() <= top_.size() + 1 || real.compare(0, top_.size(), top_) ||
      real[top_.size()] != '/')
    return {};
  return real.substr(top_.size() + 1);
}

bool ChangedLines::Changed(const std::string& path, int64_t line) const {
  const std::string key = Key(path);
  if (key.empty() || !tracked_.count(key)) return true;
  const auto it = changed_.find(key);
  if (it == changed_.end()) return false;
  for (const auto& [first, last] : it->second)
    if (line >= first && line <= last) return true;
  return false;
}

std::string ChangedLines::Load(const std::string& revision) {
  std::string top;
  if (Git({"rev-parse", "--show-toplevel"}, top, false) != 0 || top.empty())
    return "--changed-since: not in a git work tree";
  if (top.back() == '\n') top.pop_back();
  top = RealPath(top);
  // The commit's name as git gives it, so that no revision reaches the
  // diff as an option.
  std::string rev;
  if (Git({"-C", top, "rev-parse", "--verify", "--quiet", "--end-of-options",
           revision + "^{commit}"},
          rev, false) != 0 ||
      rev.size() < 2) {
    if (revision != "HEAD")
      return "--changed-since: '" + revision + "' is no commit git knows";
    rev = kEmptyTree;  // before the first commit
  } else {
    rev.pop_back();
  }
  std::string diff, tracked;
  if (Git({"-C", top, "diff", "-U0", "--no-color", "--no-ext-diff",
           "--no-textconv", "--no-renames", "--src-prefix=a/",
           "--dst-prefix=b/", rev, "--"},
          diff, true) != 0)
    return "--changed-since: git diff " + revision + " failed";
  if (Git({"-C", top, "ls-files", "-z"}, tracked, true) != 0)
    return "--changed-since: git ls-files failed";
  Parse(top, diff, tracked);
  return {};
}

}  // namespace nestmark::cli

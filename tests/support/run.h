// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helper: runs a program with arguments, standard input and a chosen
// standard output, and collects what it printed and its exit status.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace nestmark::testing {

struct RunResult {
  int status = -1;  // exit status, or -1 when it did not exit normally
  std::string out;
  std::string err;
};

// In a child: runs `program` with `args`, or exits 127.
[[noreturn]] inline void Exec(const std::string& program,
                              const std::vector<std::string>& args) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  _exit(127);
}

// With stdout_fd >= 0 the program writes its standard output there instead
// of into RunResult::out. `setup` runs in the child before the program
// starts; when it returns false the child exits 126.
inline RunResult Run(const std::string& program,
                     const std::vector<std::string>& args,
                     const std::string& input = "", int stdout_fd = -1,
                     const std::function<bool()>& setup = {}) {
  int in[2], out[2], err[2];
  if (pipe(in) || pipe(out) || pipe(err)) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(stdout_fd >= 0 ? stdout_fd : out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (setup && !setup()) _exit(126);
    Exec(program, args);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  RunResult r;
  // Feed the input and drain both outputs together, so no pipe fills up.
  size_t fed = 0;
  if (input.empty()) close(in[1]);
  bool in_open = !input.empty(), out_open = true, err_open = true;
  // A program that hangs is killed after a minute, so its test fails
  // instead of hanging the suite.
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (in_open || out_open || err_open) {
    pollfd fds[3] = {{in_open ? in[1] : -1, POLLOUT, 0},
                     {out_open ? out[0] : -1, POLLIN, 0},
                     {err_open ? err[0] : -1, POLLIN, 0}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    int ready = poll(fds, 3, static_cast<int>(std::max<long>(left.count(), 0)));
    if (ready < 0) break;
    if (ready == 0) {
      kill(pid, SIGKILL);
      break;
    }
    if (in_open && fds[0].revents) {
      ssize_t n = write(in[1], input.data() + fed, input.size() - fed);
      if (n > 0) fed += static_cast<size_t>(n);
      if (n <= 0 || fed == input.size()) close(in[1]), in_open = false;
    }
    char buf[65536];
    for (int i : {1, 2}) {
      bool& open = i == 1 ? out_open : err_open;
      if (!open || !fds[i].revents) continue;
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[i].fd);
        open = false;
      } else {
        (i == 1 ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  if (in_open) close(in[1]);
  if (out_open) close(out[0]);
  if (err_open) close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace nestmark::testing

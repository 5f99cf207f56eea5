// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers for a program that runs while the test acts on it: started
// without waiting, fed or drained through FIFOs and pipes, signalled. Every
// wait has a bound, so a program that hangs fails its test instead of
// hanging the suite.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "support/child.h"
#include "support/run.h"

namespace nestmark::testing {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kPatience{30};

// Polls `done` until it holds or kPatience has passed; says which.
template <class Done>
bool WaitUntil(Done done) {
  const auto deadline = Clock::now() + kPatience;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A program started with its standard error on a pipe, standard input
// closed (or on `stdin_fd`), and standard output on `stdout_fd`.
struct Started {
  pid_t pid = -1;
  int err = -1;
};

inline Started Start(const std::string& program,
                     const std::vector<std::string>& args, int stdout_fd,
                     const ChildSetup& setup = {}, int stdin_fd = -1) {
  int err[2];
  if (pipe(err) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    int in = stdin_fd >= 0 ? stdin_fd : open("/dev/null", O_RDONLY);
    dup2(in, 0);
    dup2(stdout_fd, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    if (setup && !setup()) _exit(126);
    Exec(program, args);
  }
  close(err[1]);
  return {pid, err[0]};
}

// Reads `fd` to its end, for at most kPatience; false when that passed.
inline bool ReadAll(int fd, std::string& into) {
  const auto deadline = Clock::now() + kPatience;
  char buf[65536];
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    into.append(buf, static_cast<size_t>(n));
  }
}

// Collects the standard error of `s` and waits for its end; a program that
// has not ended within kPatience is killed (status -1).
inline RunResult Finish(Started& s) {
  RunResult r;
  bool ended = ReadAll(s.err, r.err);
  close(s.err);
  if (!ended) kill(s.pid, SIGKILL);
  int status = 0;
  waitpid(s.pid, &status, 0);
  r.status = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Writes `bytes` into the FIFO at `path` once a reader has opened it, on a
// thread of its own. When no reader comes within kPatience it opens the FIFO
// both ways and closes it, so that a reader arriving late sees an empty
// stream instead of waiting for ever.
class FifoFeeder {
 public:
  FifoFeeder(std::string path, std::string bytes)
      : thread_([path = std::move(path), bytes = std::move(bytes)] {
          // A reader that leaves early is an EPIPE here, not the end of
          // the test program.
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          int fd = -1;
          WaitUntil([&] {
            fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
            return fd >= 0 || errno != ENXIO;
          });
          if (fd < 0) {
            close(open(path.c_str(), O_RDWR));
            return;
          }
          fcntl(fd, F_SETFL, 0);
          for (size_t done = 0; done < bytes.size();) {
            ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
          }
          close(fd);
        }) {}
  ~FifoFeeder() { thread_.join(); }
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;

 private:
  std::thread thread_;
};

}  // namespace nestmark::testing

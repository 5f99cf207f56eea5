// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers for what a program shows on a terminal: a raw pseudo-terminal
// (bytes pass unchanged), a program run with its standard error on one, and
// the text a terminal line ends up showing.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/run.h"

namespace nestmark::testing {

// A pseudo-terminal `columns` wide that changes no byte written to it.
struct Pty {
  int master = -1, slave = -1;
  explicit Pty(unsigned short columns = 80) {
    termios raw{};
    cfmakeraw(&raw);
    winsize size{24, columns, 0, 0};
    if (openpty(&master, &slave, nullptr, &raw, &size) != 0)
      master = slave = -1;
  }
  ~Pty() {
    if (master >= 0) close(master);
    if (slave >= 0) close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  // What has been written to the terminal so far, without waiting.
  std::string Drain() const {
    std::string seen;
    char buf[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
      ssize_t n = read(master, buf, sizeof buf);
      if (n <= 0) break;
      seen.append(buf, static_cast<size_t>(n));
    }
    return seen;
  }
};

// Whether a pseudo-terminal can be opened here: a build root may have no
// /dev/pts, and tests of what a terminal shows skip there.
inline bool PtyAvailable() {
  Pty pty;
  return pty.master >= 0;
}

// Skips the test that calls it when no pseudo-terminal can be opened.
#define NESTMARK_SKIP_WITHOUT_PTY()                       \
  do {                                                    \
    if (!::nestmark::testing::PtyAvailable())             \
      GTEST_SKIP() << "no pseudo-terminal can be opened"; \
  } while (0)

struct PtyResult {
  int status = -1;   // exit status, or -1 when it did not exit normally
  std::string seen;  // every byte written to the terminal
};

// Runs `program` with standard error on a new pseudo-terminal, standard
// output to `stdout_fd`, standard input from /dev/null, and an environment
// of a colour terminal (TERM=xterm, no NO_COLOR) with `env` added. `on_output`
// is called with all bytes seen so far whenever more arrive. A program that
// runs for more than a minute is killed.
inline PtyResult RunOnPty(
    const std::string& program, const std::vector<std::string>& args,
    int stdout_fd,
    const std::vector<std::pair<std::string, std::string>>& env = {},
    const std::function<void(const std::string&)>& on_output = {}) {
  PtyResult r;
  Pty pty;
  if (pty.master < 0) return r;
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(stdout_fd, 1);
    dup2(pty.slave, 2);
    setenv("TERM", "xterm", 1);
    unsetenv("NO_COLOR");
    for (const auto& [name, value] : env)
      setenv(name.c_str(), value.c_str(), 1);
    Exec(program, args);
  }
  close(pty.slave);
  pty.slave = -1;
  char buf[4096];
  for (;;) {
    pollfd p{pty.master, POLLIN, 0};
    if (poll(&p, 1, 60000) <= 0) {
      kill(pid, SIGKILL);
      break;
    }
    // Once the program and its children are gone, the read fails (EIO).
    ssize_t n = read(pty.master, buf, sizeof buf);
    if (n <= 0) break;
    r.seen.append(buf, static_cast<size_t>(n));
    if (on_output) on_output(r.seen);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The lines a terminal shows after `bytes`: CR goes back to the start of
// the line, ESC [ K erases to its end, LF ends the line; other escape
// sequences are dropped. The last element is the line the cursor is on.
inline std::vector<std::string> ScreenLines(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t col = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    std::string& line = lines.back();
    if (c == '\r') {
      col = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      col = 0;
    } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_of("ABCDHJKm", i + 2);
      if (end == std::string::npos) break;
      if (bytes[end] == 'K') line.resize(std::min(line.size(), col));
      i = end;
    } else {
      if (col < line.size())
        line[col] = c;
      else
        line.push_back(c);
      ++col;
    }
  }
  return lines;
}

}  // namespace nestmark::testing

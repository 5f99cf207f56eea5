// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers for faults that need a process of their own: running a
// program or a piece of the test with a file size limit, or without the
// privileges of root (which would otherwise read and write any file).
#pragma once

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/run.h"

namespace nestmark::testing {

// What a child does before it goes on; false makes it give up (exit 126).
using ChildSetup = std::function<bool()>;

// As root, become the unprivileged user "nobody", so that file permissions
// apply; otherwise nothing is needed.
inline bool Unprivileged() {
  if (geteuid() != 0) return true;
  const uid_t nobody = 65534;
  return setgroups(0, nullptr) == 0 && setgid(nobody) == 0 &&
         setuid(nobody) == 0;
}

// Writes to regular files stop at `bytes` in all: a write that would pass
// the limit writes what fits, and the next one fails with EFBIG (the signal
// that would end the process is ignored).
inline ChildSetup FileSizeLimit(rlim_t bytes) {
  return [bytes] {
    rlimit limit{bytes, bytes};
    return signal(SIGXFSZ, SIG_IGN) != SIG_ERR &&
           setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
}

// Few descriptors: the three standard ones, a result and one source. The
// sanitizers open files of their own while they check, so they get more.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr rlim_t kFewDescriptors = 64;
#else
inline constexpr rlim_t kFewDescriptors = 5;
#endif

// Little address space: room for the program and a few threads' stacks,
// not for a thread a processor (none under the sanitizers, which reserve
// terabytes of it).
#if defined(__SANITIZE_ADDRESS__)
inline constexpr rlim_t kLittleAddressSpace = RLIM_INFINITY;
#else
inline constexpr rlim_t kLittleAddressSpace = rlim_t{120} << 20;
#endif

// At most `count` descriptors open at once, of which only 0, 1 and 2 are
// open at the start (whatever the test runner left open is closed).
inline ChildSetup DescriptorLimit(rlim_t count) {
  return [count] {
    rlimit limit{count, count};
    for (int fd = 3; fd < 4096; ++fd) close(fd);
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
  };
}

// Whether Unprivileged() works here (a container may not map the user).
inline bool CanRunUnprivileged() {
  pid_t pid = fork();
  if (pid == 0) _exit(Unprivileged() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs `body` in a child process after `setup` and returns what it returned;
// "child failed" when the setup failed or the child died.
inline std::string InChild(const ChildSetup& setup,
                           const std::function<std::string()>& body) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    if (!setup()) _exit(126);
    std::string r = body();
    for (size_t done = 0; done < r.size();) {
      ssize_t n = write(p[1], r.data() + done, r.size() - done);
      if (n <= 0) _exit(1);
      done += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(p[1]);
  std::string r;
  char buf[4096];
  for (ssize_t n; (n = read(p[0], buf, sizeof buf)) > 0;)
    r.append(buf, static_cast<size_t>(n));
  close(p[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child failed";
  return r;
}

// Runs `program` as Run() does (no standard input), after `setup` in the
// child.
inline RunResult RunWith(const ChildSetup& setup, const std::string& program,
                         const std::vector<std::string>& args,
                         int stdout_fd = -1) {
  return Run(program, args, "", stdout_fd, setup);
}

}  // namespace nestmark::testing

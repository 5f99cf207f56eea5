// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "ui/source_open.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace nestmark::ui {

namespace {

// Without an eventfd the stop is looked at this often.
constexpr int kStopCheckMs = 100;

}  // namespace

BatchStop::BatchStop() : wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

BatchStop::~BatchStop() {
  if (wake_ >= 0) close(wake_);
}

void BatchStop::Request() {
  requested_ = true;
  if (wake_ >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_, &one, sizeof one);
  }
}

bool BatchStop::WaitForInput(int fd) const {
  pollfd fds[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
  const nfds_t count = wake_ >= 0 ? 2 : 1;
  const int timeout = wake_ >= 0 ? -1 : kStopCheckMs;
  while (!requested_) {
    int n = poll(fds, count, timeout);
    if (n < 0 && errno != EINTR) return !requested_;  // let the read tell
    // POLLHUP, POLLERR and the like: the read that follows tells which.
    if (n > 0 && fds[0].revents != 0) return !requested_;
  }
  return false;
}

OpenedSource OpenSource(const std::string& path, const BatchStop& stop) {
  OpenedSource src;
  // Non-blocking, so that a FIFO with no writer yet opens at once.
  src.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (src.fd < 0) {
    src.error = errno;
    return src;
  }
  struct stat st;
  if (fstat(src.fd, &st) == 0) {
    src.regular = S_ISREG(st.st_mode);
    // A directory is refused by the engine, by its own words.
    if (!src.regular && !S_ISDIR(st.st_mode) && !stop.WaitForInput(src.fd)) {
      close(src.fd);
      src.fd = -1;
      return src;
    }
  }
  const int flags = fcntl(src.fd, F_GETFL);
  if (flags < 0 || fcntl(src.fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
    src.error = errno;
    close(src.fd);
    src.fd = -1;
  }
  return src;
}

}  // namespace nestmark::ui

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helper: a chain of folders deeper than a path can name, the one
// folder that even root cannot walk into.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

namespace nestmark::testing {

// Made below `root` on construction and removed again on destruction.
class TooDeep {
 public:
  explicit TooDeep(const std::string& root) : root_(root) {
    mkdir(root.c_str(), 0777);
    std::string path = root;
    int fd = open(root.c_str(), O_DIRECTORY);
    while (fd >= 0 && path.size() < PATH_MAX + 300) {
      mkdirat(fd, kName.c_str(), 0777);
      int sub = openat(fd, kName.c_str(), O_DIRECTORY);
      close(fd);
      fd = sub;
      path += "/" + kName;
      ++levels_;
      if (first_too_long_.empty() && path.size() >= PATH_MAX)
        first_too_long_ = path;
    }
    if (fd >= 0) close(fd);
  }
  ~TooDeep() {
    std::vector<int> fds = {open(root_.c_str(), O_DIRECTORY)};
    for (int i = 1; i < levels_; ++i)
      fds.push_back(openat(fds.back(), kName.c_str(), O_DIRECTORY));
    for (int i = levels_ - 1; i >= 0; --i) {
      unlinkat(fds[static_cast<size_t>(i)], kName.c_str(), AT_REMOVEDIR);
      close(fds[static_cast<size_t>(i)]);
    }
  }
  // The first folder whose path is too long to open.
  const std::string& first_too_long() const { return first_too_long_; }

 private:
  const std::string kName = std::string(200, 'd');
  std::string root_, first_too_long_;
  int levels_ = 0;
};

}  // namespace nestmark::testing

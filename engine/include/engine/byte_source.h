// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Where a source's bytes come from: an open descriptor or a buffer in
// memory. The engine reads both the same way, so the line rules hold for
// bytes that never were a file (an editor's unsaved buffer, a test).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace nestmark {

// Read(buf, cap) fills up to cap bytes and returns how many, 0 at the end,
// or -errno. Size() is the whole size when it is known up front (a regular
// file, a buffer), else 0: a short read that reaches it ends the source
// without the one more read that would return nothing.
template <class S>
concept ByteSource = requires(S& s, char* buf, size_t cap) {
  { s.Read(buf, cap) } -> std::same_as<ssize_t>;
  { s.Size() } -> std::same_as<int64_t>;
};

// A descriptor that stays open; interrupted reads are retried.
class FdSource {
 public:
  explicit FdSource(int fd, int64_t size = 0) : fd_(fd), size_(size) {}
  ssize_t Read(char* buf, size_t cap) {
    for (;;) {
      ssize_t n = read(fd_, buf, cap);
      if (n >= 0) return n;
      if (errno != EINTR) return -errno;
    }
  }
  int64_t Size() const { return size_; }

 private:
  int fd_;
  int64_t size_;
};

// Bytes held by the caller, which must outlive the reading.
class MemorySource {
 public:
  explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
  ssize_t Read(char* buf, size_t cap) {
    const size_t n = std::min(cap, bytes_.size() - at_);
    if (n) memcpy(buf, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }
  int64_t Size() const { return static_cast<int64_t>(bytes_.size()); }

 private:
  std::string_view bytes_;
  size_t at_ = 0;
};

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A growable byte buffer for reading: realloc lets a large buffer grow in
// place (by remapping), so that a long line is not held twice while the
// buffer grows, and new bytes are not written until they are used.
#pragma once

#include <cstdlib>
#include <new>
#include <utility>

namespace nestmark {

class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ~ScratchBuffer() { std::free(data_); }
  ScratchBuffer(const ScratchBuffer&) = delete;
  ScratchBuffer& operator=(const ScratchBuffer&) = delete;
  ScratchBuffer(ScratchBuffer&& other) noexcept { swap(other); }
  ScratchBuffer& operator=(ScratchBuffer&& other) noexcept {
    swap(other);
    return *this;
  }

  char* data() { return data_; }
  size_t size() const { return size_; }

  // Keeps the first min(size(), n) bytes; the bytes added are unset.
  void resize(size_t n) {
    void* p = std::realloc(data_, n);
    if (p == nullptr && n != 0) throw std::bad_alloc();
    data_ = static_cast<char*>(p);
    size_ = n;
  }

  void swap(ScratchBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
};

}  // namespace nestmark

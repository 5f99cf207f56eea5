// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A growable byte buffer for reading. A large one is mapped pages of its
// own, grown by remapping, so that a long line is not held twice while the
// buffer grows and new bytes are not written until they are used. Its data
// starts on a page: the kernel copies a read into memory that starts 16
// bytes past a page (where malloc puts a large block) several times slower
// on some processors.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

namespace nestmark {

class ScratchBuffer {
 public:
  ScratchBuffer() = default;
  ~ScratchBuffer() { Free(); }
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
    const size_t from = Mapped(size_), to = Mapped(n);
    void* p;
    if (from != 0 && to != 0) {
      p = from == to ? data_ : mremap(data_, from, to, MREMAP_MAYMOVE);
      if (p == MAP_FAILED) throw std::bad_alloc();
    } else if (to != 0) {
      p = mmap(nullptr, to, PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (p == MAP_FAILED) throw std::bad_alloc();
      if (size_ != 0) memcpy(p, data_, size_);
      std::free(data_);
    } else if (from != 0) {
      p = std::malloc(n ? n : 1);
      if (p == nullptr) throw std::bad_alloc();
      memcpy(p, data_, n);
      munmap(data_, from);
    } else {
      p = std::realloc(data_, n);
      if (p == nullptr && n != 0) throw std::bad_alloc();
    }
    data_ = static_cast<char*>(p);
    size_ = n;
  }

  void swap(ScratchBuffer& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
  }

 private:
  static constexpr size_t kPage = 4096;
  // Buffers from this size on are mapped: the read buffer always is.
  static constexpr size_t kMapFrom = 64 * 1024;
  // The mapping for n bytes, or 0 for a small buffer from malloc.
  static size_t Mapped(size_t n) {
    return n < kMapFrom ? 0 : (n + kPage - 1) / kPage * kPage;
  }
  void Free() {
    if (const size_t mapped = Mapped(size_))
      munmap(data_, mapped);
    else
      std::free(data_);
  }

  char* data_ = nullptr;
  size_t size_ = 0;  // from kMapFrom on, the data is mapped
};

}  // namespace nestmark

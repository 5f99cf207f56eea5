// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The steps of one run, in listing order, kept compact: a walk of a million
// small files holds each in 16 bytes and its name, since the files of one
// folder share the folder's path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "run/file_processor.h"

namespace nestmark {

// One step of a run: a source to list, or, when `error` is set, a list or
// folder that could not be read ("PATH: reason"), to be reported in its
// place. `regular` when the walk that found it saw a regular file there, so
// that it need not be looked at again before it is opened.
struct SourceEntry {
  ListingSource source;
  std::string error;
  bool regular = false;
};

class SourceEntries {
 public:
  SourceEntries() = default;
  SourceEntries(SourceEntries&&) noexcept = default;
  SourceEntries& operator=(SourceEntries&&) noexcept = default;

  size_t size() const { return steps_.size(); }
  bool empty() const { return steps_.empty(); }
  // Step i, made afresh: the path is joined from its folder and name.
  SourceEntry operator[](size_t i) const;
  // The same into `e`, whose strings keep their capacity: with room for
  // the longest path reserved, it allocates nothing.
  void Get(size_t i, SourceEntry& e) const;
  // Whether step i is an error, without making it.
  bool IsError(size_t i) const { return (steps_[i].length_kind & 3) == kError; }
  // Whether step i is standard input.
  bool IsStandardInput(size_t i) const {
    return (steps_[i].length_kind & 3) == kStdin;
  }

  void AddError(std::string_view error);
  // A source named in full: `fd` when it is open already (standard input).
  void AddSource(std::string_view path, int fd, bool regular);
  // A folder, "path/" with its slash; returns its number for AddFile.
  uint32_t AddFolder(std::string_view path);
  void AddFile(uint32_t folder, std::string_view name, bool regular);
  // Moves every step of `other` to the end.
  void Append(SourceEntries&& other);
  // Copies steps [begin, end) of `other` to the end.
  void AppendRange(const SourceEntries& other, size_t begin, size_t end);

  class Iterator {
   public:
    Iterator(const SourceEntries* e, size_t i) : e_(e), i_(i) {}
    SourceEntry operator*() const { return (*e_)[i_]; }
    Iterator& operator++() {
      ++i_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return i_ != o.i_; }

   private:
    const SourceEntries* e_;
    size_t i_;
  };
  Iterator begin() const { return {this, 0}; }
  Iterator end() const { return {this, size()}; }

 private:
  enum Kind : uint32_t { kFile, kRegular, kStdin, kError };
  static constexpr uint32_t kNoFolder = UINT32_MAX;
  struct Step {
    uint64_t text;         // where its name (or error, or path) is kept
    uint32_t folder;       // or kNoFolder
    uint32_t length_kind;  // the text's length, shifted up by 2, and Kind
  };
  struct Folder {
    uint64_t text;
    uint32_t length;
  };
  uint64_t Keep(std::string_view text);
  void Push(std::string_view text, uint32_t folder, Kind kind);
  std::string_view Text(uint64_t at, size_t length) const;

  // Text is kept in blocks that never move once written.
  std::vector<std::unique_ptr<char[]>> blocks_;
  size_t used_ = 0;  // of the last block
  size_t last_size_ = 0;
  std::deque<Step> steps_;
  std::deque<Folder> folders_;
};

}  // namespace nestmark

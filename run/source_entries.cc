// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "run/source_entries.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace nestmark {

namespace {
// Blocks grow from small ones, since a walk may keep many sets at once.
constexpr size_t kFirstBlock = 1024, kLargestBlock = 256 * 1024;
}  // namespace

// Copies the text and returns its handle, the block's index in the upper 32 bits and the offset in
// the lower 32. Blocks are never resized or moved, so handles and the views made from them hold
// while the blocks live.
uint64_t SourceEntries::Keep(std::string_view text) {
  // Push packs the length above two kind bits in 32 bits, so 2^30 - 1 is the longest that fits.
  if (text.size() >= (1u << 30)) throw std::length_error("source entry");
  if (blocks_.empty() || last_size_ - used_ < text.size()) {
    // After a block of 1024 comes one of 2048. A text larger than the clamped size gets a block of
    // exactly its own size. What was left of the block before stays unused.
    last_size_ = std::max(
        std::clamp(2 * last_size_, kFirstBlock, kLargestBlock), text.size());
    blocks_.push_back(std::make_unique<char[]>(last_size_));
    used_ = 0;
  }
  const uint64_t at = (uint64_t{blocks_.size() - 1} << 32) | used_;
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty())
    memcpy(blocks_.back().get() + used_, text.data(), text.size());
  used_ += text.size();
  return at;
}

std::string_view SourceEntries::Text(uint64_t at, size_t length) const {
  return {blocks_[at >> 32].get() + (at & 0xffffffffu), length};
}

SourceEntry SourceEntries::operator[](size_t i) const {
  SourceEntry e;
  Get(i, e);
  return e;
}

void SourceEntries::Get(size_t i, SourceEntry& e) const {
  const Step& s = steps_[i];
  const std::string_view text = Text(s.text, s.length_kind >> 2);
  // The caller may reuse e for many entries, so whatever the last one set is reset first.
  e.source.path.clear();
  e.source.fd = -1;
  e.error.clear();
  e.regular = false;
  switch (static_cast<Kind>(s.length_kind & 3)) {
    case kError: e.error = text; break;
    case kStdin:
      e.source.path = text;
      e.source.fd = STDIN_FILENO;
      break;
    case kRegular: e.regular = true; [[fallthrough]];
    case kFile:
      if (s.folder != kNoFolder) {
        const Folder& f = folders_[s.folder];
        e.source.path = Text(f.text, f.length);
      }
      // Joined without a separator: folder "src/" and name "a.c" give "src/a.c", so the folder's
      // text has to bring its own slash.
      e.source.path += text;
      break;
  }
}

void SourceEntries::Push(std::string_view text, uint32_t folder, Kind kind) {
  const uint64_t at = Keep(text);
  steps_.push_back(
      {at, folder, static_cast<uint32_t>(text.size() << 2 | kind)});
}

void SourceEntries::AddError(std::string_view error) {
  Push(error, kNoFolder, kError);
}

void SourceEntries::AddSource(std::string_view path, int fd, bool regular) {
  // A descriptor of 0 or more wins over regular, and its number is not kept: Get hands out
  // STDIN_FILENO.
  Push(path, kNoFolder, fd >= 0 ? kStdin : regular ? kRegular : kFile);
}

uint32_t SourceEntries::AddFolder(std::string_view path) {
  if (folders_.size() >= kNoFolder) throw std::length_error("source folders");
  folders_.push_back({Keep(path), static_cast<uint32_t>(path.size())});
  return static_cast<uint32_t>(folders_.size() - 1);
}

void SourceEntries::AddFile(uint32_t folder, std::string_view name,
                            bool regular) {
  Push(name, folder, regular ? kRegular : kFile);
}

void SourceEntries::Append(SourceEntries&& other) {
  // A set without entries may still have folders whose numbers AddFolder gave out. Taking over the
  // other set would make those numbers wrong, so both must be empty.
  if (empty() && folders_.empty()) {
    *this = std::move(other);
    return;
  }
  AppendRange(other, 0, other.size());
  other = SourceEntries();
}

void SourceEntries::AppendRange(const SourceEntries& other, size_t begin,
                                size_t end) {
  // The folders the range names, renumbered as they come.
  std::vector<uint32_t> folder(other.folders_.size(), kNoFolder);
  for (size_t i = begin; i < end; ++i) {
    Step s = other.steps_[i];
    // Only the handle changes; length and kind stay as packed.
    s.text = Keep(other.Text(s.text, s.length_kind >> 2));
    if (s.folder != kNoFolder) {
      uint32_t& f = folder[s.folder];
      // Copied at first use only: with three folders here already, entries in folders 4, 4, 2 come
      // to name 3, 3, 4.
      if (f == kNoFolder) {
        const Folder& from = other.folders_[s.folder];
        f = AddFolder(other.Text(from.text, from.length));
      }
      s.folder = f;
    }
    steps_.push_back(s);
  }
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/source_entries.h"

#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace nestmark::cli {

namespace {
constexpr size_t kBlock = 256 * 1024;
}  // namespace

uint64_t SourceEntries::Keep(std::string_view text) {
  if (text.size() >= (1u << 30)) throw std::length_error("source entry");
  if (blocks_.empty() || last_size_ - used_ < text.size()) {
    last_size_ = std::max(kBlock, text.size());
    blocks_.push_back(std::make_unique<char[]>(last_size_));
    used_ = 0;
  }
  const uint64_t at = (uint64_t{blocks_.size() - 1} << 32) | used_;
  if (!text.empty())
    memcpy(blocks_.back().get() + used_, text.data(), text.size());
  used_ += text.size();
  return at;
}

std::string_view SourceEntries::Text(uint64_t at, size_t length) const {
  return {blocks_[at >> 32].get() + (at & 0xffffffffu), length};
}

SourceEntry SourceEntries::operator[](size_t i) const {
  const Step& s = steps_[i];
  const std::string_view text = Text(s.text, s.length_kind >> 2);
  SourceEntry e;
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
        e.source.path.reserve(f.length + text.size());
        e.source.path = Text(f.text, f.length);
      }
      e.source.path += text;
      break;
  }
  return e;
}

void SourceEntries::Add(const SourceEntry& e) {
  Kind kind = !e.error.empty()   ? kError
              : e.source.fd >= 0 ? kStdin
              : e.regular        ? kRegular
                                 : kFile;
  const std::string& text = kind == kError ? e.error : e.source.path;
  const uint64_t at = Keep(text);
  steps_.push_back(
      {at, kNoFolder, static_cast<uint32_t>(text.size() << 2 | kind)});
}

uint32_t SourceEntries::AddFolder(std::string_view path) {
  if (folders_.size() >= kNoFolder) throw std::length_error("source folders");
  folders_.push_back({Keep(path), static_cast<uint32_t>(path.size())});
  return static_cast<uint32_t>(folders_.size() - 1);
}

void SourceEntries::AddFile(uint32_t folder, std::string_view name,
                            bool regular) {
  const uint64_t at = Keep(name);
  steps_.push_back(
      {at, folder,
       static_cast<uint32_t>(name.size() << 2 | (regular ? kRegular : kFile))});
}

void SourceEntries::Append(SourceEntries&& other) {
  if (empty() && folders_.empty()) {
    *this = std::move(other);
    return;
  }
  // Folders first, renumbered; then the steps, whose texts move block by
  // block as they come.
  const uint32_t base = static_cast<uint32_t>(folders_.size());
  for (const Folder& f : other.folders_)
    AddFolder(other.Text(f.text, f.length));
  for (const Step& s : other.steps_) {
    const uint32_t length = s.length_kind >> 2;
    Step copy = s;
    copy.text = Keep(other.Text(s.text, length));
    if (s.folder != kNoFolder) copy.folder = base + s.folder;
    steps_.push_back(copy);
  }
  other = SourceEntries();
}

}  // namespace nestmark::cli

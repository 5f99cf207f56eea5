// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The base protocol's framing: header lines, a blank line, then exactly
// Content-Length bytes. Memory stays bounded whatever the stream holds: a
// body above the limit is read past, not kept; an endless header is
// dropped as it comes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nestmark::lsp {

// Bodies above this are refused (a 100 MB buffer sent whole fits).
inline constexpr size_t kMaxMessageBytes = size_t{512} << 20;
// Every body read has this much room behind it.
inline constexpr size_t kBodySlack = 64;
// A header section longer than this is no header.
inline constexpr size_t kMaxHeaderBytes = 64 * 1024;

class MessageReader {
 public:
  // Fills up to cap bytes, returns how many, 0 at the end, < 0 on error.
  using ReadFn = std::function<ssize_t(char*, size_t)>;
  explicit MessageReader(ReadFn read, size_t limit = kMaxMessageBytes)
      : read_(std::move(read)), limit_(limit) {}

  enum class Status {
    kMessage,    // `body` holds the next body
    kEnd,        // the stream ended (between messages, or inside one)
    kTooLarge,   // a body above the limit was skipped
    kBadHeader,  // a header section without a usable Content-Length
  };
  // `error` says what went wrong, for the log.
  Status Next(std::string& body, std::string& error);
  // Whether a whole header section is already held, so that the next
  // message can be read without waiting for the peer.
  bool HasBuffered() const;

 private:
  bool Fill();  // false at the end
  ReadFn read_;
  size_t limit_;
  std::string buf_;
  size_t at_ = 0;  // the unread part of buf_ begins here
};

// One message framed for sending.
std::string Frame(std::string_view body);

// Whether `body` nests arrays and objects deeper than `limit` (the parser
// would recurse that deep).
bool NestsDeeper(std::string_view body, int limit);

}  // namespace nestmark::lsp

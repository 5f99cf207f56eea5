// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The text listing as a sink of the event stream: the header, one line for
// every piece, and the trailer with the file's raw brace balance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/context.h"
#include "engine/events.h"
#include "engine/listing_writer.h"

namespace nestmark {

// The five header lines and the four trailer lines of a listing.
void WriteListingHeader(ListingWriter& out, std::string_view path);
void WriteListingTrailer(ListingWriter& out, int64_t balance,
                         std::string_view path);

// With LineNumbers, every body line begins with the number of its source
// line and a TAB, and a piece that continues a line with the number, '+'
// and a TAB ("12\t1:{", "12+\t1:2:{"), so that grep and awk find a block's
// lines and a number still reads as one; header and trailer stay as they
// are.
class ListingSink : public QuietSink {
 public:
  explicit ListingSink(ListingWriter& out) : out_(out) {}
  void BeginFile(std::string_view path, const ListState& ctx) {
    path_ = path;
    ctx_ = &ctx;
    numbered_ = ctx.Options().LineNumbers;
    line_ = 0;
    numbered_line_ = 0;
    WriteListingHeader(out_, path);
  }
  void LineStart(const char*, int64_t number, int64_t) {
    line_ = static_cast<uint64_t>(number);
  }
  [[gnu::always_inline]] void Piece(std::string_view marker, const char* b,
                                    const char* e) {
    marker_bytes_ += marker.size();
    source_bytes_ += static_cast<uint64_t>(e - b);
    if (marker_bytes_ > stop_at_) [[unlikely]]
      if (stopped_ || PastLimit()) return;
    if (numbered_) [[unlikely]]
      return NumberedPiece(marker, b, e);
    out_.Piece(marker, b, e);
  }
  void EndFile() {
    if (!stopped_) WriteListingTrailer(out_, ctx_->BraceBalance(), path_);
  }
  // Markers repeat for every piece of a long line deep in blocks, so that a
  // few kilobytes of source can make gigabytes of listing. Past `bytes` of
  // markers, and past kStopRatio times the source read, the listing stops:
  // nothing more is written, no trailer either.
  static constexpr uint64_t kStopRatio = 1024;
  void StopPast(uint64_t bytes) { limit_ = stop_at_ = bytes; }
  bool stopped() const { return stopped_; }
  // What the markers came to: what a listing adds to its source, beyond
  // two bytes a piece.
  uint64_t marker_bytes() const { return marker_bytes_; }

 private:
  void NumberedPiece(std::string_view marker, const char* b, const char* e);
  // Whether the markers pass the limit; if not, when to look again.
  bool PastLimit();

  ListingWriter& out_;
  bool numbered_ = false;
  uint64_t line_ = 0;           // of the file, from 1
  uint64_t numbered_line_ = 0;  // the line whose first piece is written
  uint64_t marker_bytes_ = 0;
  uint64_t source_bytes_ = 0;  // in the pieces so far
  uint64_t limit_ = UINT64_MAX;
  uint64_t stop_at_ = UINT64_MAX;  // the markers looked at past this
  bool stopped_ = false;
  std::string_view path_;  // valid for the file's listing
  const ListState* ctx_ = nullptr;
};

}  // namespace nestmark

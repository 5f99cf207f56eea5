// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/listing_writer.h"

#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>


namespace nestmark {

ListingWriter::ListingWriter(int fd, FlushMode mode,
                             const ProcessOptions& options, std::string& buffer)
    : fd_(fd),
      mode_(mode),
      spaces_(options.SpaceCount > 0 ? static_cast<size_t>(options.SpaceCount)
                                     : 0),
      convert_marker_(options.MarkerChar == '\n' &&
                      options.LineEnds == ProcessOptions::LineEnd::kCrLf),
      eol_{'\r', '\n'},
      eol_size_(2),
      flush_at_(mode == FlushMode::kEveryLine ? 1
                : mode == FlushMode::kBlocks  ? kBlockSize
                                              : SIZE_MAX),
      direct_at_(mode == FlushMode::kMemory ? SIZE_MAX : kDirectText),
      fast_below_(spaces_ != 0 || convert_marker_ ? 0 : kFastCopy),
      buf_(buffer) {
  if (options.LineEnds == ProcessOptions::LineEnd::kLf) {
    eol_[0] = '\n';
    eol_size_ = 1;
  }
  if (buf_.size() < 2 * kBlockSize) buf_.resize(2 * kBlockSize);
  Place(0);
}

void ListingWriter::Place(size_t used) {
  char* data = buf_.data();
  out_ = data + used;
  end_ = data + buf_.size();
  // With kMemory the cursor never gets there: every write keeps slack.
  flush_from_ = flush_at_ < buf_.size() ? data + flush_at_ : end_;
}

char* ListingWriter::CopyConverted(char* o, std::string_view text) {
  // An empty view may have no data at all, and memchr and memcpy must not
  // be handed a null pointer even for no bytes.
  if (text.empty()) return o;
  for (;;) {
    const void* lf = memchr(text.data(), '\n', text.size());
    if (!lf) {
      memcpy(o, text.data(), text.size());
      return o + text.size();
    }
    size_t n = static_cast<size_t>(static_cast<const char*>(lf) - text.data());
    memcpy(o, text.data(), n);
    o += n;
    *o++ = '\r';
    *o++ = '\n';
    text.remove_prefix(n + 1);
  }
}

void ListingWriter::MakeRoom(size_t need) {
  if (mode_ != FlushMode::kMemory) {
    Flush();
  } else if (sink_ && used() > 0) {
    const size_t size = used();
    Place(0);
    sink_->Take(buf_, size);
    handed_on_ = true;
    Place(0);  // the sink put another buffer in its place
  }
  const size_t used = this->used();
  if (buf_.size() - used < need) {
    const size_t size = std::max(2 * buf_.size(), used + need);
    if (admit_ && !(*admit_)(size)) throw GrowthRefused{};
    buf_.resize(size);
    Place(used);
  }
}

void ListingWriter::PieceSlow(std::string_view prefix, std::string_view marker,
                              const char* b, size_t text) {
  if (text >= direct_at_) return PieceDirect(prefix, marker, b, text);
  const size_t need =
      prefix.size() + 2 * marker.size() + spaces_ + text + 2 + kSlack;
  if (static_cast<size_t>(end_ - out_) < need) MakeRoom(need);
  char* o = CopyPrefix(out_, prefix);
  o = convert_marker_ ? CopyConverted(o, marker) : CopyMarker(o, marker);
  if (spaces_ != 0) {
    memset(o, ' ', spaces_);
    o += spaces_;
  }
  CopyPadded(o, b, text);
  o += text;
  memcpy(o, eol_, 2);
  out_ = o + eol_size_;
  EndLine();
}

void ListingWriter::PieceDirect(std::string_view prefix,
                                std::string_view marker, const char* b,
                                size_t text) {
  // Marker and spaces join what is buffered; then the text; then the line
  // end.
  const size_t need = prefix.size() + 2 * marker.size() + spaces_;
  if (static_cast<size_t>(end_ - out_) < need) {
    const size_t used = this->used();
    buf_.resize(used + need);
    Place(used);
  }
  char* o = CopyPrefix(out_, prefix);
  o = convert_marker_ ? CopyConverted(o, marker) : CopyMarker(o, marker);
  memset(o, ' ', spaces_);
  o += spaces_;

  iovec iov[3] = {{buf_.data(), static_cast<size_t>(o - buf_.data())},
                  {const_cast<char*>(b), text},
                  {eol_, eol_size_}};
  WriteAll(iov, 3);
  out_ = buf_.data();
}

ssize_t WriteVectors(int fd, const iovec* v, int count) {
  return count == 1 ? write(fd, v->iov_base, v->iov_len) : writev(fd, v, count);
}

namespace {

WriteBracket bracket;

// Brackets one whole write, when the program asked for it.
struct Bracketed {
  Bracketed() {
    if (bracket.begin) bracket.begin();
  }
  ~Bracketed() {
    if (bracket.end) bracket.end();
  }
};

}  // namespace

void SetWriteBracket(WriteBracket b) { bracket = b; }

int WriteFully(int fd, iovec* v, int count, WriteFunction write_fn) {
  while (count > 0 && v->iov_len == 0) ++v, --count;
  if (count == 0) return 0;
  Bracketed whole;
  int error = 0;
  while (count > 0) {
    ssize_t n = write_fn(fd, v, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    if (n == 0) {
      error = EIO;  // no progress: never spin on a device that takes nothing
      break;
    }
    // Step past what was written, partly written vectors included.
    size_t done = static_cast<size_t>(n);
    while (count > 0 && done >= v->iov_len) {
      done -= v->iov_len;
      ++v;
      --count;
    }
    if (count > 0) {
      v->iov_base = static_cast<char*>(v->iov_base) + done;
      v->iov_len -= done;
    }
  }
  return error;
}

void ListingWriter::WriteAll(iovec* v, int count) {
  if (fd_ >= 0 && error_ == 0) error_ = WriteFully(fd_, v, count);
}

bool ListingWriter::Flush() {
  if (mode_ == FlushMode::kMemory) return true;
  iovec all{buf_.data(), used()};
  WriteAll(&all, 1);
  out_ = buf_.data();
  return error_ == 0;
}

}  // namespace nestmark

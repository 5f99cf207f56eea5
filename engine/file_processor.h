// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The file processor: appends the block-marked listing of one source file
// to the result file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/listing_writer.h"

namespace nestmark {

// "PATH: reason": the text of every error that an outcome carries.
std::string PathError(std::string_view path, int err);

// Opens the result file at `path` the one way listings are appended to it:
// for writing at its end, created when missing, never truncated. Returns the
// descriptor, or -1 with errno set.
int OpenResult(const std::string& path);

// What one listing came to. Each error reads "PATH: reason"; empty when
// that side went well.
struct FileOutcome {
  std::string source;             // the path as the listing shows it
  std::string source_error;       // not opened, refused, or a read failed
  std::string result_error;       // not opened, or a write failed
  std::vector<Finding> findings;  // with a StructureWatch in the context
  uint64_t bytes = 0;             // the source's size, when a regular file
  bool ok() const { return source_error.empty() && result_error.empty(); }
};

// Where a listing comes from: the file at `path`, or the descriptor `fd`
// when it is already open (standard input). `path` is what the header and
// trailer show.
struct ListingSource {
  std::string path;
  int fd = -1;
};

// Which file a result is, so that a source that is the same file can be
// refused. Only regular files are told apart.
struct ResultIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  static ResultIdentity Of(int fd);
};

// Where a listing goes: the file at `path`, opened for appending for this
// call alone, or the open descriptor `fd` (standard output). `path` names it
// in errors. A caller that keeps `fd` open for many listings may learn which
// file it is once and pass that as `identity`.
struct ListingResult {
  std::string path;
  int fd = -1;
  FlushMode mode = FlushMode::kEveryLine;
  const ResultIdentity* identity = nullptr;
};

// Appends the listing of `source` to `result` through `ctx`. A source that
// cannot be opened or is the result file itself gets nothing in the result.
// When the result cannot be opened or written, the source is still read to
// its end, so the state carried to the next file is as if it were written.
FileOutcome ProcessFile(Context& ctx, const ListingSource& source,
                        const ListingResult& result);

// Lists the regular file at `path` straight into `buffer`, for front ends
// that list files ahead of their turn. `buffer` is reused scratch whose size
// is its capacity (no copy is made): the listing is its first `used` bytes.
// With a `sink`, every buffer that is full is handed to it as the listing
// grows (the sink leaves another in its place), and `buffer` ends with the
// listing's last bytes; the listing is all the sink took, then those.
// `admit` is asked first with the file's size and then before the listing
// in memory grows to a size. Returns false when the file is to be listed in
// its turn with ProcessFile instead: when it is no regular file (it is not
// even opened, since opening a FIFO or a device may block or take input
// meant for its turn), when it cannot be looked up or `admit` says no, and
// when no descriptor or memory is free for it now; `used` is then 0,
// `outcome` empty, what the sink took no listing, and `ctx` holds no meaning
// until its next listing. Otherwise returns true with any error in
// `outcome`; a source that cannot be opened leaves `used` 0 and the context
// as it was.
bool ListAhead(Context& ctx, const std::string& path,
               const ResultIdentity& result,
               const std::function<bool(size_t)>& admit,
               ListingWriter::BlockSink* sink, std::string& buffer,
               size_t& used, FileOutcome& outcome);

// The five header lines and the four trailer lines of a listing.
void WriteListingHeader(ListingWriter& out, const std::string& path);
void WriteListingTrailer(ListingWriter& out, int64_t balance,
                         const std::string& path);

// The listing of one already open source, header to trailer, into `out`.
// Returns 0 or the errno of a failed read. `size` is the source's size when
// it is a regular file (0 when unknown): reading may end once it is reached.
int WriteListing(Context& ctx, int source_fd, const std::string& path,
                 ListingWriter& out, int64_t size = 0);

}  // namespace nestmark

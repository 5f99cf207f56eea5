// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The file processor: appends the block-marked listing of one source file
// to the result file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_source.h"
#include "engine/c_findings.h"
#include "engine/compile_commands.h"
#include "engine/configuration.h"
#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/listing_writer.h"
#include "text/path_error.h"

namespace nestmark {

// Opens the result file at `path` the one way listings are appended to it:
// for writing at its end, created when missing, never truncated. Returns the
// descriptor, or -1 with errno set.
int OpenResult(const std::string& path);

// What a file's pass makes besides its listing, carried with its outcome
// through a run. Only ProductPass makes one and its run's report reads it,
// each typed (parallel_lister.h).
struct FileProduct {
  virtual ~FileProduct() = default;
};

// What one listing came to. Each error reads "PATH: reason"; empty when
// that side went well.
struct FileOutcome {
  std::string source;             // the path as the listing shows it
  std::string source_error;       // not opened, refused, or a read failed
  std::string result_error;       // not opened, or a write failed
  // What the configuration could not learn for this source ("PATH:
  // reason"): the source is listed without it.
  std::vector<std::string> configuration_errors;
  std::vector<Finding> findings;  // when the pass watched for them
  // Warnings about what the run wrote of the file, not about the source:
  // told whether or not the pass watched.
  std::vector<Finding> notices;
  uint64_t bytes = 0;             // the source's size, when a regular file
  uint64_t marker_bytes = 0;      // of the listing's markers, when listed
  // Stopped part-way for its size (ListingSink::StopPast): no whole listing.
  bool listing_stopped = false;
  // Refused for being the other file the run writes (ResultIdentity::Also):
  // nothing about it may go into that file, which is the source.
  bool source_is_other_output = false;
  std::unique_ptr<FileProduct> product;
  // Set by a run that lists on several threads, for its report: waits until
  // no other thread holds a descriptor, for a file the report must open.
  const std::function<void()>* wait_for_descriptors = nullptr;
  bool ok() const { return source_error.empty() && result_error.empty(); }
};

// How one file is listed: the listing's sink and whatever looks on besides,
// fed from one pass. A front end makes one for every thread that lists.
class FilePass {
 public:
  virtual ~FilePass() = default;
  // Lists `src`, named `path`, through `ctx`; `out` is the listing's writer,
  // or nullptr when no listing is wanted. Returns 0 or the errno of a
  // failed read.
  virtual int List(Context& ctx, FdSource& src, const std::string& path,
                   ListingWriter* out) = 0;
  // After List, on the same thread, with a failed read already in
  // `outcome`: the findings and the product.
  virtual void Finish(FileOutcome& outcome) = 0;
};

// Thrown by a pass that cannot list a file ahead of its turn now (no
// descriptor is free for what it writes besides): ListAhead gives the file
// back for its turn.
struct ListLater {};

// The findings under either set of rules: Use(rules, f) calls f with the
// watch for them, whose findings Take() then hands out.
class Watches {
 public:
  template <class F>
  decltype(auto) Use(Rules rules, F&& f) {
    rules_ = rules;
    if (rules == Rules::kC) return f(c_);
    return f(listing_);
  }
  std::vector<Finding>& findings() {
    return rules_ == Rules::kC ? c_.findings : listing_.findings;
  }

 private:
  Rules rules_ = Rules::kC;
  StructureWatch listing_;
  CStructureWatch c_;
};

// The listing alone (under the listing's rules), and the findings when
// `watch` is set (under the structure's rules).
class ListingPass final : public FilePass {
 public:
  // Listings stop past `stop_past` bytes of markers (ListingSink::StopPast).
  // The findings' branches are answered by `known` when it is set, with
  // each source's own compile line from `commands` over it (both must
  // outlive the pass).
  explicit ListingPass(bool watch, uint64_t stop_past = UINT64_MAX,
                       const Configuration* known = nullptr,
                       const CompileCommands* commands = nullptr)
      : watching_(watch), stop_past_(stop_past) {
    if (known) known_.emplace(*known, commands);
  }
  int List(Context& ctx, FdSource& src, const std::string& path,
           ListingWriter* out) override;
  void Finish(FileOutcome& outcome) override;

 private:
  bool watching_;
  uint64_t stop_past_;
  std::optional<SourceConfiguration> known_;
  std::vector<std::string> configuration_errors_;
  Watches watches_;
  uint64_t marker_bytes_ = 0;
  bool stopped_ = false;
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
// Another file the run writes besides (a view's output) may be named too,
// as `what` ("the JSON output"), and is refused the same way.
struct ResultIdentity {
  bool known = false;
  dev_t dev = 0;
  ino_t ino = 0;
  bool other_known = false;
  dev_t other_dev = 0;
  ino_t other_ino = 0;
  const char* other_what = nullptr;
  static ResultIdentity Of(int fd);
  // Adds the open file `fd` as the other file, when it is a regular one.
  void Also(int fd, const char* what);
};

// Where a listing goes: the file at `path`, opened for appending for this
// call alone, or the open descriptor `fd` (standard output). `path` names it
// in errors. A caller that keeps `fd` open for many listings may learn which
// file it is once and pass that as `identity`.
// With neither `fd` nor `path` no listing is wanted.
struct ListingResult {
  std::string path;
  int fd = -1;
  FlushMode mode = FlushMode::kEveryLine;
  const ResultIdentity* identity = nullptr;
  bool wanted() const { return fd >= 0 || !path.empty(); }
};

// Appends the listing of `source` to `result` through `ctx` and `pass`
// (nullptr: the listing alone). A source that cannot be opened or is the
// result file itself gets nothing in the result. When the result cannot be
// opened or written, the source is still read to its end, so the state
// carried to the next file is as if it were written.
FileOutcome ProcessFile(Context& ctx, const ListingSource& source,
                        const ListingResult& result, FilePass* pass = nullptr);

// A file to list ahead of its turn: `regular` when the path was just seen
// to be a regular file, so that it is opened without being looked up first
// (a FIFO put there since is found when opened, and given back).
struct AheadFile {
  const std::string& path;
  bool regular = false;
};

// What a listing made ahead may take, and where it goes. `admit` is asked
// first with the file's size and then before the listing in memory grows
// to a size. `buffer` is reused scratch whose size is its capacity (no copy
// is made): the listing is its first `used` bytes; nullptr when no listing
// is wanted, only what the pass makes besides. With a `sink`, every buffer
// that is full is handed to it as the listing grows (the sink leaves
// another in its place), and `buffer` ends with the listing's last bytes;
// the listing is all the sink took, then those.
struct AheadMemory {
  const std::function<bool(size_t)>& admit;
  ListingWriter::BlockSink* sink = nullptr;
  std::string* buffer = nullptr;
  size_t used = 0;  // set by ListAhead
};

// Lists `file` through `pass` into `memory`, for front ends that list files
// ahead of their turn. Returns false when the file is to be listed in its
// turn with ProcessFile instead: when it is no regular file (it is not
// even opened, since opening a FIFO or a device may block or take input
// meant for its turn), when it cannot be looked up or `admit` says no, and
// when no descriptor or memory is free for it now; `used` is then 0,
// `outcome` empty, what the sink took no listing, and `ctx` holds no meaning
// until its next listing. Otherwise returns true with any error in
// `outcome`; a source that cannot be opened leaves `used` 0 and the context
// as it was.
bool ListAhead(Context& ctx, const AheadFile& file,
               const ResultIdentity& result, AheadMemory& memory,
               FilePass& pass, FileOutcome& outcome);

}  // namespace nestmark

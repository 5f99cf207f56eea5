// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "run/file_processor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "engine/configured_activity.h"
#include "engine/listing_sink.h"
#include "engine/run.h"

namespace nestmark {

namespace {

// Closes a descriptor this call opened itself.
struct OwnedFd {
  int fd = -1;
  // False for a descriptor lent by the caller, which is then left open.
  bool owned = false;
  ~OwnedFd() {
    if (owned && fd >= 0) close(fd);
  }
  // Closes early, for callers that need close's result; a lent descriptor gives 0. Clearing
  // `owned` keeps the destructor from closing the same number again, which by then may belong to
  // another file.
  int Release() {
    int r = owned && fd >= 0 ? close(fd) : 0;
    owned = false;
    return r;
  }
};

// Opens a source for listing and learns what it is. Sets `error` when it
// cannot be listed at all.
struct OpenedSource {
  OwnedFd in;
  struct stat st {};
  std::string error;
  bool is_other_output = false;  // refused for being ResultIdentity's other

  // A descriptor from the caller is used as it is and stays the caller's; the path is opened only
  // when there is none, and then serves mainly to name the source in errors.
  explicit OpenedSource(const ListingSource& source) {
    in.fd = source.fd;
    if (in.fd < 0) {
      in.fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
      if (in.fd < 0) {
        error = PathError(source.path, errno);
        return;
      }
      in.owned = true;
    }
    // Asks the open descriptor, not the path, so `st` describes the very file that will be read.
    if (fstat(in.fd, &st) != 0) {
      error = PathError(source.path, errno);
    } else if (S_ISDIR(st.st_mode)) {
      // Opening a directory read-only succeeds, so it has to be refused here.
      error = PathError(source.path, EISDIR);
    }
  }

  // Reading a file while appending to it would never end.
  bool IsResult(const ResultIdentity& result, const std::string& path) {
    // Device and inode are compared, not names, so a hard link or a symlink to the result is
    // caught too. Only regular files count: a terminal may well be both source and result.
    if (S_ISREG(st.st_mode) && result.known && st.st_dev == result.dev &&
        st.st_ino == result.ino) {
      error = path + ": input file is the result file";
      return true;
    }
    if (S_ISREG(st.st_mode) && result.other_known &&
        st.st_dev == result.other_dev && st.st_ino == result.other_ino) {
      error = path + ": input file is " + result.other_what;
      is_other_output = true;
      return true;
    }
    return false;
  }
};

}  // namespace

// Anything but a regular file, a failed fstat or a negative descriptor included, leaves `known`
// unset, and IsResult then matches nothing against it.
ResultIdentity ResultIdentity::Of(int fd) {
  ResultIdentity id;
  struct stat st;
  if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    id.known = true;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
  }
  return id;
}

void ResultIdentity::Also(int fd, const char* what) {
  const ResultIdentity other = Of(fd);
  other_known = other.known;
  other_dev = other.dev;
  other_ino = other.ino;
  other_what = what;
}

int OpenResult(const std::string& path) {
  // O_APPEND puts each write at the file's current end, so what the file already holds is kept.
  return open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
}

// Returns 0 or the read's error number. With both a writer and watches, one reading of the source
// feeds both, the listing under ListingRules and the watches under StructureRules.
int ListingPass::List(Context& ctx, FdSource& src, const std::string& path,
                      ListingWriter* out) {
  const ProcessOptions& o = ctx.Options();
  if (!out) {
    if (!watching_) {
      // With nothing to write or watch, the source is still run through, so a read error is still
      // returned.
      QuietSink none;
      return ctx.List(src, path, none, o.ListingRules);
    }
    return watches_.Use(o.StructureRules, [&](auto& watch) {
      if (known_) {
        // Faults found in looking up this path's configuration gather in configuration_errors_
        // until Finish hands them over.
        Configured configured(watch, known_->For(path, configuration_errors_),
                              false);
        return ctx.List(src, path, configured, o.StructureRules);
      }
      return ctx.List(src, path, watch, o.StructureRules);
    });
  }
  ListingSink listing(*out);
  listing.StopPast(stop_past_);
  const int error =
      !watching_ ? ctx.List(src, path, listing, o.ListingRules)
                 : watches_.Use(o.StructureRules, [&](auto& watch) {
                     if (known_) {
                       Configured configured(
                           watch, known_->For(path, configuration_errors_),
                           false);
                       return ctx.List(src, path, listing, o.ListingRules,
                                       configured, o.StructureRules);
                     }
                     return ctx.List(src, path, listing, o.ListingRules,
                                     watch, o.StructureRules);
                   });
  // The sink ends with this call, so its results are kept here for Finish.
  marker_bytes_ = listing.marker_bytes();
  stopped_ = listing.stopped();
  return error;
}

// Belongs after each List: it moves that file's results out and resets the pass, so that the next
// file does not inherit them.
void ListingPass::Finish(FileOutcome& outcome) {
  if (watching_) outcome.findings = std::move(watches_.findings());
  outcome.configuration_errors = std::move(configuration_errors_);
  configuration_errors_.clear();
  outcome.marker_bytes = marker_bytes_;
  outcome.listing_stopped = stopped_;
  marker_bytes_ = 0;
  stopped_ = false;
}

namespace {

// Lists an opened source through `pass` into `out` (nullptr: no listing)
// and notes in `outcome` what came of the source side: what the pass made
// and a failed read.
void ListInto(Context& ctx, const OpenedSource& src, const std::string& path,
              ListingWriter* out, FilePass& pass, FileOutcome& outcome) {
  // Only a regular file's st_size tells how much there is to read; others pass 0.
  FdSource bytes(src.in.fd, S_ISREG(src.st.st_mode) ? src.st.st_size : 0);
  int read_error = pass.List(ctx, bytes, path, out);
  if (read_error != 0) outcome.source_error = PathError(path, read_error);
  // Runs after a failed read too, so what was found up to the failure is still reported.
  pass.Finish(outcome);
}

}  // namespace

FileOutcome ProcessFile(Context& ctx, const ListingSource& source,
                        const ListingResult& result, FilePass* pass) {
  ListingPass plain(false);
  if (!pass) pass = &plain;
  FileOutcome outcome;
  outcome.source = source.path;

  // The source comes before the result, so a source that cannot be opened does not leave a newly
  // created, empty result file behind.
  OpenedSource src(source);
  if (!src.error.empty()) {
    outcome.source_error = src.error;
    return outcome;
  }
  if (S_ISREG(src.st.st_mode))
    outcome.bytes = static_cast<uint64_t>(src.st.st_size);

  OwnedFd res{result.fd, false};
  if (res.fd < 0 && result.wanted()) {
    res.fd = OpenResult(result.path);
    if (res.fd < 0) {
      // Not the end of the call: the source is still run through the pass, and the outcome carries
      // this error beside what was found.
      outcome.result_error = PathError(result.path, errno);
    } else {
      res.owned = true;
    }
  }
  // The caller's identity describes the descriptor it lent; a result opened here is looked up
  // afresh.
  const ResultIdentity identity = result.identity && !res.owned
                                      ? *result.identity
                                      : ResultIdentity::Of(res.fd);
  if (src.IsResult(identity, source.path)) {
    outcome.source_error = src.error;
    outcome.source_is_other_output = src.is_other_output;
    return outcome;
  }

  ListingWriter out(res.fd, result.mode, ctx.Options(), ctx.WriteBuffer());
  ListInto(ctx, src, source.path, result.wanted() ? &out : nullptr, *pass,
           outcome);
  if (out.error() != 0)
    outcome.result_error = PathError(result.path, out.error());
  // Some file systems report a failed write only at close. An earlier error is kept, being nearer
  // the cause.
  if (res.Release() != 0 && outcome.result_error.empty())
    outcome.result_error = PathError(result.path, errno);
  return outcome;
}

// True means `outcome` is final, even if it only says why the source was refused. False means the
// file was not dealt with here: `outcome` is blank, `used` is 0, and the file is left for a later
// attempt.
bool ListAhead(Context& ctx, const AheadFile& file,
               const ResultIdentity& result, AheadMemory& memory,
               FilePass& pass, FileOutcome& outcome) {
  const std::string& path = file.path;
  const bool regular = file.regular;
  const std::function<bool(size_t)>& admit = memory.admit;
  size_t& used = memory.used;
  used = 0;
  outcome = FileOutcome{};
  if (!regular) {
    // A file not known to be regular is looked at before it is opened, and its size is admitted
    // here; the check after opening therefore asks `admit` only for the others.
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        !admit(static_cast<size_t>(st.st_size)))
      return false;
  }
  outcome.source = path;
  OwnedFd in;
  // Non-blocking, in case the file was replaced by a FIFO since.
  in.fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in.fd < 0) {
    // Running out of descriptors or memory says nothing about the file, so it is left for later;
    // other errors, such as ENOENT, are its final outcome.
    if (errno == EMFILE || errno == ENFILE || errno == ENOMEM) {
      outcome = FileOutcome{};
      return false;
    }
    outcome.source_error = PathError(path, errno);
    return true;
  }
  in.owned = true;
  // Given a descriptor, OpenedSource does not own it; `in` closes it on every way out.
  OpenedSource src(ListingSource{path, in.fd});
  if (!src.error.empty() || src.IsResult(result, path)) {
    outcome.source_error = src.error;
    outcome.source_is_other_output = src.is_other_output;
    return true;
  }
  // The path may name something else by now, so the type is checked again on the open file.
  if (!S_ISREG(src.st.st_mode) ||
      (regular && !admit(static_cast<size_t>(src.st.st_size)))) {
    outcome = FileOutcome{};
    return false;
  }
  outcome.bytes = static_cast<uint64_t>(src.st.st_size);
  try {
    // Without a buffer the pass runs alone, no listing is made and `used` stays 0.
    if (!memory.buffer) {
      ListInto(ctx, src, path, nullptr, pass, outcome);
      return true;
    }
    ListingWriter writer(-1, FlushMode::kMemory, ctx.Options(), *memory.buffer);
    // The writer asks `admit` as it grows, since a listing's size is not known beforehand; a
    // refusal arrives as GrowthRefused and ends in the return of false below.
    writer.LimitGrowth(&admit);
    writer.HandFullBuffersTo(memory.sink);
    ListInto(ctx, src, path, &writer, pass, outcome);
    used = writer.bytes().size();
    return true;
  } catch (const ListingWriter::GrowthRefused&) {
  } catch (const ListLater&) {
  } catch (const std::bad_alloc&) {
  }
  // All three exceptions end here. The outcome may be half filled by then, so it is blanked.
  used = 0;
  outcome = FileOutcome{};
  return false;
}

}  // namespace nestmark

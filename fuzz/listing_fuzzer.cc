// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as one to four sources listed in a row through
// one context, with arbitrary settings, each listing checked byte for byte
// against the plain reference listing and against the properties every
// correct listing has. The engine is built with small read blocks and
// thresholds here (NESTMARK_SMALL_BLOCKS), so short inputs take the paths of
// long lines and large files.
//
// Input layout: the last four bytes choose the settings (when the input is
// shorter, missing bytes count as 0), the bytes before them are the sources.
//   flags: bits 0-1 sources - 1, bit 2 keep indent, bit 3 block writes,
//          bit 4 a different marker for every source, bit 5 a structure
//          watch looking on, bit 6 also listed ahead into memory (as
//          nestmark-cli -j does) from a copy of the context's state, without
//          the watch when bit 5 gives one and with one otherwise: the bytes and
//          the state carried on must be the same
//   marker: the marker character is 1 + marker % 255
//   spaces: spaces % 101 blanks after each marker
//   cuts: where the sources are cut apart
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagnostics.h"
#include "engine/file_processor.h"
#include "support/listing_properties.h"
#include "support/reference_listing.h"

namespace {

int MemFile(const char* name) {
  int fd = memfd_create(name, MFD_CLOEXEC);
  if (fd < 0) {
    perror("memfd_create");
    abort();
  }
  return fd;
}

void Replace(int fd, std::string_view bytes) {
  if (ftruncate(fd, 0) != 0 ||
      pwrite(fd, bytes.data(), bytes.size(), 0) !=
          static_cast<ssize_t>(bytes.size()) ||
      lseek(fd, 0, SEEK_SET) != 0) {
    perror("memfd");
    abort();
  }
}

std::string Contents(int fd) {
  std::string out(static_cast<size_t>(lseek(fd, 0, SEEK_END)), '\0');
  if (pread(fd, out.data(), out.size(), 0) !=
      static_cast<ssize_t>(out.size())) {
    perror("pread");
    abort();
  }
  return out;
}

[[noreturn]] void Fail(const std::string& what, std::string_view source) {
  fprintf(stderr, "listing property violated: %s\nsource (%zu bytes)\n",
          what.c_str(), source.size());
  abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int source_fd = MemFile("source");
  static const int result_fd = MemFile("listing");

  uint8_t tail[4] = {0, 0, 0, 0};
  size_t body = size >= 4 ? size - 4 : 0;
  for (size_t i = body; i < size; ++i) tail[i - body] = data[i];
  const uint8_t flags = tail[0], marker = tail[1], spaces = tail[2],
                cuts = tail[3];
  const std::string_view all(reinterpret_cast<const char*>(data), body);

  // Cut points spread by `cuts`, in order.
  const size_t count = (flags & 3u) + 1;
  std::vector<size_t> bounds{0};
  for (size_t j = 1; j < count; ++j) {
    size_t at = body * ((cuts * j * 97u + j * 31u) % 256u) / 256u;
    bounds.push_back(at < bounds.back() ? bounds.back() : at);
  }
  bounds.push_back(body);

  // A fresh context for every input, so that a finding replays alone; only
  // the scratch buffers, whose contents carry no meaning, are kept.
  static nestmark::ScratchBuffer read_buffer;
  static std::string write_buffer;
  nestmark::Context ctx;
  bool reference_comment = false;
  ctx.ReadBuffer.swap(read_buffer);
  ctx.WriteBuffer.swap(write_buffer);
  for (size_t j = 0; j < count; ++j) {
    std::string_view source = all.substr(bounds[j], bounds[j + 1] - bounds[j]);
    nestmark::testing::ListingSettings settings;
    settings.marker = static_cast<unsigned char>(
        1 + (marker + ((flags & 16u) ? j * 37u : 0u)) % 255u);
    settings.spaces = spaces % 101;
    settings.keep_indent = (flags & 4u) != 0;
    ctx.Options.MarkerChar = settings.marker;
    ctx.Options.SpaceCount = settings.spaces;
    ctx.Options.KeepIndent = settings.keep_indent;
    const bool lf = (flags & 128u) != 0;
    ctx.Options.LineEnds = lf ? nestmark::ProcessOptions::LineEnd::kLf
                              : nestmark::ProcessOptions::LineEnd::kCrLf;

    // A path that opens the source, for the listing ahead.
    const std::string path = "/proc/self/fd/" + std::to_string(source_fd);
    Replace(source_fd, source);
    Replace(result_fd, {});
    nestmark::StructureWatch watch, other_watch;
    ctx.Watch = (flags & 32u) ? &watch : nullptr;
    std::string ahead;
    bool ahead_comment = false;
    int64_t ahead_balance = 0;
    if (flags & 64u) {
      // What carries from file to file, with scratch of its own.
      static nestmark::Context copy;
      copy.Options = ctx.Options;
      copy.Scan = ctx.Scan;
      copy.Stakes = ctx.Stakes;
      copy.BraceBalance = ctx.BraceBalance;
      copy.Watch = (flags & 32u) ? nullptr : &other_watch;
      nestmark::FileOutcome o;
      size_t used = 0;
      if (!nestmark::ListAhead(
              copy, path, nestmark::ResultIdentity{},
              [](size_t) { return true; }, nullptr, ahead, used, o) ||
          !o.source_error.empty())
        Fail("not listed ahead: " + o.source_error, source);
      ahead.resize(used);
      ahead_comment = copy.Scan.InBlockComment;
      ahead_balance = copy.BraceBalance;
      copy.Watch = nullptr;
    }
    nestmark::FileOutcome outcome =
        nestmark::ProcessFile(ctx, {path, source_fd},
                              {"listing", result_fd,
                               (flags & 8u) ? nestmark::FlushMode::kBlocks
                                            : nestmark::FlushMode::kEveryLine});
    if (!outcome.ok())
      Fail(outcome.source_error + outcome.result_error, source);

    const std::string listing = Contents(result_fd);
    std::string reference;
    nestmark::testing::ReferenceListing(source, path, ctx.Options,
                                        reference_comment, reference);
    if (listing != reference) Fail("not the reference listing", source);
    if (reference_comment != ctx.Scan.InBlockComment)
      Fail("not the reference comment state", source);
    if (!lf) {
      size_t used = 0;
      std::string error = nestmark::testing::CheckListing(listing, source, path,
                                                          settings, &used);
      if (!error.empty()) Fail(error, source);
      if (used != listing.size()) Fail("bytes after the trailer", source);
    }
    if (flags & 64u) {
      if (ahead != listing) Fail("listed ahead differently", source);
      if (ahead_comment != ctx.Scan.InBlockComment ||
          ahead_balance != ctx.BraceBalance)
        Fail("listed ahead into another state", source);
    }
  }
  ctx.Watch = nullptr;
  ctx.ReadBuffer.swap(read_buffer);
  ctx.WriteBuffer.swap(write_buffer);
  return 0;
}

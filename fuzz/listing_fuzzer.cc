// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Fuzz target: arbitrary bytes as one to four sources listed in a row, from
// memory into memory, with arbitrary settings, each listing checked byte for
// byte against the plain reference listing and against the properties every
// correct listing has. The engine is built with small read blocks and
// thresholds here (NESTMARK_SMALL_BLOCKS), so short inputs take the paths of
// long lines and large files.
//
// Input layout: the last four bytes choose the settings (when the input is
// shorter, missing bytes count as 0), the bytes before them are the sources.
//   flags: bits 0-1 sources - 1, bit 2 keep indent, bit 3 the listing's full
//          buffers handed on as it grows (as listing ahead does), bit 4 a
//          different marker for every source (so a context for each, the
//          comment state carried from one to the next), bit 5 a structure
//          watch and recorder looking on, bit 6 also listed a second time, in
//          a second context started with the same carried comment state,
//          without the watch and recorder when bit 5 gives them and with them
//          otherwise: the bytes and the state carried on must be the same,
//          bit 7 LF line ends
//   marker: the marker character is 1 + marker % 255
//   spaces: spaces % 101 blanks after each marker
//   cuts: where the sources are cut apart
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/byte_source.h"
#include "engine/c_findings.h"
#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/listing_sink.h"
#include "engine/listing_writer.h"
#include "engine/run.h"
#include "engine/structure.h"
#include "support/listing_properties.h"
#include "support/reference_listing.h"

namespace {

[[noreturn]] void Fail(const std::string& what, std::string_view source) {
  fprintf(stderr, "listing property violated: %s\nsource (%zu bytes)\n",
          what.c_str(), source.size());
  abort();
}

// Takes the full buffers of a listing as it grows.
struct Taker final : nestmark::ListingWriter::BlockSink {
  std::string taken;
  void Take(std::string& buffer, size_t size) override {
    taken.append(buffer.data(), size);
  }
};

// What the watch and the recorder tell must fit the source: its lines, a
// piece for every piece, every block and finding within the file.
void CheckStructure(const nestmark::StructureRecorder& rec,
                    const nestmark::StructureWatch& watch,
                    std::string_view source) {
  std::string_view text = source.substr(0, source.find('\x1a'));
  int64_t lines = 1;
  for (char c : text) lines += c == '\n';
  if (static_cast<int64_t>(rec.line_pieces.size()) != lines)
    Fail("the recorder's line count", source);
  size_t pieces = 0;
  for (uint32_t n : rec.line_pieces) {
    if (n == 0) Fail("a recorded line without pieces", source);
    pieces += n;
  }
  if (pieces != rec.piece_blocks.size())
    Fail("the recorder's piece count", source);
  for (size_t i = 0; i < rec.blocks.size(); ++i) {
    const nestmark::StructureBlock& b = rec.blocks[i];
    if (b.open_line < 1 || b.last_line < b.open_line || b.last_line > lines ||
        b.open_column < 1 || b.depth < 1 ||
        b.parent >= static_cast<int32_t>(i) ||
        (b.closed_line != 0 && (b.closed_line < b.open_line ||
                                b.closed_line > lines || b.closed_column < 1)))
      Fail("a recorded block out of place", source);
  }
  for (const nestmark::StructureConditional& c : rec.conditionals)
    for (size_t i = 0; i < c.lines.size(); ++i)
      if (c.lines[i] < 1 || c.lines[i] > lines ||
          (i > 0 && c.lines[i] <= c.lines[i - 1]))
        Fail("a recorded conditional out of place", source);
  for (const nestmark::Finding& f : watch.findings)
    if (f.line < 1 || f.line > lines || f.column < 0 || f.related_line < 0 ||
        f.related_line > lines)
      Fail("a finding out of place", source);
}

// Lists `source` as `path` through `ctx` into memory and returns the
// listing.
std::string List(nestmark::Context& ctx, std::string_view source,
                 std::string_view path, bool hand_on, bool watching,
                 std::string& buffer) {
  Taker taker;
  nestmark::ListingWriter writer(-1, nestmark::FlushMode::kMemory,
                                 ctx.Options(), buffer);
  if (hand_on) writer.HandFullBuffersTo(&taker);
  nestmark::ListingSink listing(writer);
  nestmark::MemorySource src(source);
  int error = 0;
  if (watching) {
    nestmark::StructureWatch watch;
    nestmark::StructureRecorder rec;
    nestmark::Fanout all(listing, watch, rec);
    error = ctx.List(src, path, all);
    CheckStructure(rec, watch, source);
  } else {
    error = ctx.List(src, path, listing);
  }
  if (error != 0) Fail("a read from memory failed", source);
  taker.taken.append(writer.bytes());
  return taker.taken;
}

}  // namespace

// The listing of `text` under C rules, the C findings and the structure
// recorder looking on.
std::string CRulesListing(const std::string& text,
                          nestmark::ProcessOptions options) {
  options.ListingRules = nestmark::Rules::kC;
  nestmark::Context ctx(options);
  std::string buffer;
  nestmark::ListingWriter writer(-1, nestmark::FlushMode::kMemory,
                                 ctx.Options(), buffer);
  nestmark::ListingSink listing(writer);
  nestmark::CStructureWatch watch;
  nestmark::StructureRecorder rec;
  nestmark::Fanout all(listing, watch, rec);
  nestmark::MemorySource src(text);
  ctx.List(src, "c.c", all, nestmark::Rules::kC);
  for (const nestmark::Finding& f : watch.findings)
    if (f.line < 0 || f.column < 0) abort();
  return std::string(writer.bytes());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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

  const bool hand_on = (flags & 8u) != 0;
  const bool watching = (flags & 32u) != 0;
  const bool lf = (flags & 128u) != 0;
  // A fresh context for every input, so that a finding replays alone; only
  // the writer's scratch, whose contents carry no meaning, is kept.
  static std::string buffer;
  std::optional<nestmark::Context> ctx;
  bool reference_comment = false;
  for (size_t j = 0; j < count; ++j) {
    std::string_view source = all.substr(bounds[j], bounds[j + 1] - bounds[j]);
    nestmark::testing::ListingSettings settings;
    settings.marker = static_cast<unsigned char>(
        1 + (marker + ((flags & 16u) ? j * 37u : 0u)) % 255u);
    settings.spaces = spaces % 101;
    settings.keep_indent = (flags & 4u) != 0;
    nestmark::ProcessOptions options;
    options.MarkerChar = settings.marker;
    options.SpaceCount = settings.spaces;
    options.KeepIndent = settings.keep_indent;
    options.LineEnds = lf ? nestmark::ProcessOptions::LineEnd::kLf
                          : nestmark::ProcessOptions::LineEnd::kCrLf;
    // Settings are the context's for its run: new ones make a new context,
    // and only the comment state carries over.
    if (!ctx || ctx->Options().MarkerChar != options.MarkerChar) {
      const bool comment = ctx && ctx->InBlockComment();
      ctx.emplace(options);
      ctx->SetInBlockComment(comment);
    }
    const bool comment_before = ctx->InBlockComment();
    const std::string path = "source" + std::to_string(j) + ".c";

    const std::string listing =
        List(*ctx, source, path, hand_on, watching, buffer);
    std::string reference;
    nestmark::testing::ReferenceListing(source, path, options,
                                        reference_comment, reference);
    if (listing != reference) Fail("not the reference listing", source);
    if (reference_comment != ctx->InBlockComment())
      Fail("not the reference comment state", source);
    if (!lf) {
      size_t used = 0;
      std::string error = nestmark::testing::CheckListing(listing, source, path,
                                                          settings, &used);
      if (!error.empty()) Fail(error, source);
      if (used != listing.size()) Fail("bytes after the trailer", source);
    }
    if (flags & 64u) {
      nestmark::Context second(options);
      second.SetInBlockComment(comment_before);
      if (List(second, source, path, hand_on, !watching, buffer) != listing)
        Fail("listed differently a second time", source);
      if (second.InBlockComment() != ctx->InBlockComment() ||
          second.BraceBalance() != ctx->BraceBalance() ||
          second.Stakes().Current() != ctx->Stakes().Current())
        Fail("listed into another state a second time", source);
    }
    // Under C rules, with their findings and structure looking on: the
    // block walk (a whole block and its masks) gives what the line walk
    // gives, which a NUL in a last line of its own makes the reader use.
    if (CRulesListing(std::string(source) + "\n", options) !=
        CRulesListing(std::string(source) + "\n" + '\0', options))
      Fail("C rules: the block walk differs from the line walk", source);
  }
  return 0;
}

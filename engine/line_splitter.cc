// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/line_splitter.h"

namespace nestmark {

namespace {

// The line up to its first NUL, copied where the scanners may read past it.
std::string_view Padded(Context& ctx, std::string_view line) {
  line = line.substr(
      0, CutAtNul(line.data(), line.data() + line.size()) - line.data());
  ctx.LineBuffer.assign(line.size() + kScanPadding, '\0');
  memcpy(ctx.LineBuffer.data(), line.data(), line.size());
  return {ctx.LineBuffer.data(), line.size()};
}

// Keeps the pieces as strings, for callers that want them all at once.
struct SegmentsSink {
  LineSegments& out;
  size_t count = 0;
  void Piece(std::string_view marker, const char* b, const char* e) {
    if (out.SegmentTexts.size() <= count) {
      out.SegmentTexts.emplace_back();
      out.SegmentMarkers.emplace_back();
    }
    out.SegmentMarkers[count].assign(marker);
    out.SegmentTexts[count].assign(b, e);
    out.LastSegment = count++;
  }
};

}  // namespace

void SplitLine(Context& ctx, std::string_view line) {
  line = Padded(ctx, line);
  SegmentsSink segments{ctx.Segments};
  PiecesOnly<SegmentsSink> sink{segments};
  SplitLineInto(ctx, line.data(), line.data() + line.size(), sink);
}

void CountBraces(Context& ctx, std::string_view line) {
  line = Padded(ctx, line);
  ctx.BraceBalance += BraceDifference(line.data(), line.data() + line.size());
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers: run lines through the splitter and show the pieces as
// "marker|text", one string a piece.
#pragma once

#include <string>
#include <vector>

#include "engine/context.h"
#include "engine/line_splitter.h"

namespace nestmark::testing {

inline std::vector<std::string> Pieces(Context& ctx,
                                       const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines) {
    SplitLine(ctx, line);
    for (size_t s = 0; s <= ctx.Segments.LastSegment; ++s)
      out.push_back(ctx.Segments.SegmentMarkers[s] + "|" +
                    ctx.Segments.SegmentTexts[s]);
  }
  return out;
}

inline std::vector<std::string> Pieces(const std::vector<std::string>& lines) {
  Context ctx;
  return Pieces(ctx, lines);
}

}  // namespace nestmark::testing

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Test helpers: run lines through the splitter and show the pieces as
// "marker|text", one string a piece, and count a line's braces as the
// reader does.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/context.h"
#include "engine/events.h"
#include "engine/line_splitter.h"
#include "engine/scan.h"

namespace nestmark::testing {

// `line` up to its first NUL, with the padding the scanners need after it.
inline std::string Padded(std::string_view line) {
  std::string padded(line.data(),
                     CutAtNul(line.data(), line.data() + line.size()));
  padded.append(kScanPadding, '\0');
  return padded;
}

// Keeps every piece of a line as "marker|text".
struct PieceStrings : QuietSink {
  explicit PieceStrings(std::vector<std::string>& o) : out(o) {}
  std::vector<std::string>& out;
  void Piece(std::string_view marker, const char* b, const char* e) {
    out.push_back(std::string(marker) + "|" + std::string(b, e));
  }
};

// Splits `line` (up to its first NUL) through `st`, appending its pieces.
inline void SplitLine(SplitState& st, const ProcessOptions& options,
                      std::string_view line, std::vector<std::string>& out) {
  const std::string padded = Padded(line);
  PieceStrings sink(out);
  const char* b = padded.data();
  SplitLineInto(st, options, b, b + padded.size() - kScanPadding, sink);
}

inline std::vector<std::string> Pieces(SplitState& st,
                                       const std::vector<std::string>& lines,
                                       const ProcessOptions& options = {}) {
  std::vector<std::string> out;
  for (const std::string& line : lines) SplitLine(st, options, line, out);
  return out;
}

inline std::vector<std::string> Pieces(const std::vector<std::string>& lines,
                                       const ProcessOptions& options = {}) {
  SplitState st;
  return Pieces(st, lines, options);
}

// '{' minus '}' of `line` up to its first NUL.
inline int64_t CountBraces(std::string_view line) {
  const std::string padded = Padded(line);
  return BraceDifference(padded.data(),
                         padded.data() + padded.size() - kScanPadding);
}

}  // namespace nestmark::testing

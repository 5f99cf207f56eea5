// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The answers about one analysed document as values: folding ranges
// (written as JSON text at once, a large file has hundreds of thousands),
// diagnostics, selection ranges, hover, highlights, inlay hints. The
// protocol's JSON for them is protocol.h's.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/finding_kinds.h"
#include "lsp/analysis.h"
#include "lsp/text_document.h"

namespace nestmark::lsp {

using json = nlohmann::json;

struct View {
  const TextDocument& doc;
  const Analysis& a;
  Encoding enc;
  unsigned char marker_char = ProcessOptions{}.MarkerChar;
};

struct FoldingOptions {
  bool line_only = false;
  int64_t limit = -1;  // -1: no limit
  bool collapsed_text = false;
};

struct Range {
  Position start, end;
};

struct Diagnostic {
  Range range;
  FindingKind kind;
  std::string message;
  // The place that explains it (a branch's #if, a block's opener), if any.
  std::optional<Range> related;
  std::string related_message;
};

struct HoverText {
  bool markdown = true;  // else plain text
  std::string value;
};

struct InlayHint {
  Position position;
  std::string label;
};

// As JSON text.
std::string FoldingRanges(const View& v, const FoldingOptions& o);
std::vector<Diagnostic> Diagnostics(const View& v);
// For each position, the ranges around it, innermost first.
std::vector<std::vector<Range>> SelectionRanges(
    const View& v, const std::vector<Position>& positions);
// As markdown, or as plain text for a client that takes no markdown; none
// past the text.
std::optional<HoverText> Hover(const View& v, Position p, bool markdown);
std::vector<Range> Highlights(const View& v, Position p);
std::vector<InlayHint> InlayHints(const View& v, int64_t first_line,
                                  int64_t last_line);

// The lines a configuration rules out, as the document's lines: runs of
// [first, last], 0 for the first line.
std::vector<std::pair<size_t, size_t>> InactiveLines(const View& v);
// The same as semantic tokens' data for the document's lines [first, last]:
// a token over each line's text, of the legend's first type and first
// modifier; empty lines have none.
std::vector<uint32_t> InactiveTokens(const View& v, size_t first, size_t last);
// The same as regions, each from its first line's start to its last
// line's end.
std::vector<Range> InactiveRegions(const View& v);

}  // namespace nestmark::lsp

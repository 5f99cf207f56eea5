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

}  // namespace nestmark::lsp

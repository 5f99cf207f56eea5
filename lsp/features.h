// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The answers about one analysed document, as protocol JSON: folding
// ranges, diagnostics, selection ranges, hover, highlights, inlay hints.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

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

// As JSON text.
std::string FoldingRanges(const View& v, const FoldingOptions& o);
json Diagnostics(const View& v, const std::string& uri);
json SelectionRanges(const View& v, const json& positions);
json Hover(const View& v, Position p);
json Highlights(const View& v, Position p);
json InlayHints(const View& v, int64_t first_line, int64_t last_line);

}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one place where the answers become the protocol's JSON.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "lsp/features.h"

namespace nestmark::lsp {

json ToJson(const Position& p);
json ToJson(const Range& r);
// The diagnostics of the document at `uri` (their related places are
// in it).
json ToJson(const std::vector<Diagnostic>& ds, const std::string& uri);
// Each chain as nested selection ranges, the innermost outermost.
json ToJson(const std::vector<std::vector<Range>>& chains);
json ToJson(const std::optional<HoverText>& h);
// Highlights, each of kind Text.
json HighlightsJson(const std::vector<Range>& rs);
json ToJson(const std::vector<InlayHint>& hs);

}  // namespace nestmark::lsp

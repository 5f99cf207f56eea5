// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/protocol.h"

namespace nestmark::lsp {

namespace {

// The protocol's DiagnosticSeverity.
int Severity(FindingLevel level) {
  switch (level) {
    case FindingLevel::kError: return 1;
    case FindingLevel::kWarning: return 2;
    case FindingLevel::kNote: return 3;
  }
  return 2;
}

}  // namespace

json ToJson(const Position& p) {
  return {{"line", p.line}, {"character", p.character}};
}

json ToJson(const Range& r) {
  return {{"start", ToJson(r.start)}, {"end", ToJson(r.end)}};
}

json ToJson(const std::vector<Diagnostic>& ds, const std::string& uri) {
  json out = json::array();
  for (const Diagnostic& d : ds) {
    json j = {{"range", ToJson(d.range)},
              {"severity", Severity(Info(d.kind).level)},
              {"code", std::string(Id(d.kind))},
              {"source", "nestmark"},
              {"message", d.message}};
    if (d.related)
      j["relatedInformation"] = json::array(
          {{{"location", {{"uri", uri}, {"range", ToJson(*d.related)}}},
            {"message", d.related_message}}});
    out.push_back(std::move(j));
  }
  return out;
}

json ToJson(const std::vector<std::vector<Range>>& chains) {
  json out = json::array();
  for (const std::vector<Range>& chain : chains) {
    json r;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      json n = {{"range", ToJson(*it)}};
      if (!r.is_null()) n["parent"] = std::move(r);
      r = std::move(n);
    }
    out.push_back(std::move(r));
  }
  return out;
}

json ToJson(const std::optional<HoverText>& h) {
  if (!h) return nullptr;
  return {{"contents",
           {{"kind", h->markdown ? "markdown" : "plaintext"},
            {"value", h->value}}}};
}

json HighlightsJson(const std::vector<Range>& rs) {
  json out = json::array();
  for (const Range& r : rs) out.push_back({{"range", ToJson(r)}, {"kind", 1}});
  return out;
}

json ToJson(const std::vector<InlayHint>& hs) {
  json out = json::array();
  for (const InlayHint& h : hs)
    out.push_back({{"position", ToJson(h.position)},
                   {"label", h.label},
                   {"paddingRight", true}});
  return out;
}

}  // namespace nestmark::lsp

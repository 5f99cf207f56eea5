// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Fuzz target: a document opened in nestmark-lsp and changed by a sequence
// of incremental edits must get the same answers (folding ranges,
// diagnostics, hovers, selection ranges, highlights, inlay hints, semantic
// tokens of the lines a configuration rules out) as its
// final text opened fresh. The final text is worked out here on its own,
// by a plain reading of the protocol's positions.
//
// Input layout: a flags byte (bit 0 UTF-8 positions, bit 1 the listing's
// rules, bit 2 every edit in a change of its own, bit 3 under a
// configuration of A defined and B undefined), two bytes of text
// length (big-endian), the text, then edits of five bytes each: start
// line, start character, end line, end character, inserted length, and
// that many bytes of inserted text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/server.h"

namespace {

using nlohmann::json;

// The text as it arrives through JSON: what is no UTF-8 becomes U+FFFD.
std::string AsSent(std::string_view bytes) {
  return json::parse(json(std::string(bytes))
                         .dump(-1, ' ', false, json::error_handler_t::replace))
      .get<std::string>();
}

// The byte offset of a position, read plainly off the protocol's rules.
size_t PlainOffset(const std::string& t, int64_t line, int64_t ch, bool utf8) {
  size_t at = 0;
  for (int64_t l = 0; l < line; ++l) {
    while (at < t.size() && t[at] != '\n' && t[at] != '\r') ++at;
    if (at == t.size()) return t.size();
    at += t[at] == '\r' && at + 1 < t.size() && t[at + 1] == '\n' ? 2 : 1;
  }
  for (int64_t n = 0; at < t.size() && t[at] != '\n' && t[at] != '\r';) {
    const auto c = static_cast<unsigned char>(t[at]);
    const size_t len = utf8        ? 1
                       : c >= 0xf0 ? 4
                       : c >= 0xe0 ? 3
                       : c >= 0xc0 ? 2
                                   : 1;
    const int64_t units = !utf8 && c >= 0xf0 ? 2 : 1;
    if (n + units > ch) break;
    n += units;
    at += len;
  }
  return at;
}

[[noreturn]] void Fail(const std::string& what, const json& a, const json& b) {
  fprintf(stderr, "edited and fresh answers differ: %s\n%s\n%s\n", what.c_str(),
          a.dump().substr(0, 2000).c_str(), b.dump().substr(0, 2000).c_str());
  abort();
}

struct Session {
  std::vector<json> sent;
  nestmark::lsp::Server server{
      [this](const std::string& m) { sent.push_back(json::parse(m)); }};
  int id = 1;
  json Call(const std::string& method, json params) {
    const int mine = id++;
    server.Receive(json{{"jsonrpc", "2.0"},
                        {"id", mine},
                        {"method", method},
                        {"params", std::move(params)}}
                       .dump());
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if ((*it).contains("id") && (*it)["id"] == mine)
        return (*it).value("result", json());
    abort();
  }
  void Notify(const std::string& method, json params) {
    server.Receive(json{
        {"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}
                       .dump());
  }
  json Diagnostics() const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if ((*it).value("method", "") == "textDocument/publishDiagnostics")
        return (*it)["params"]["diagnostics"];
    return nullptr;
  }
  // Every answer about the document.
  json Answers() {
    const json doc = {{"uri", "file:///f.c"}};
    json out = json::array();
    out.push_back(Call("textDocument/foldingRange", {{"textDocument", doc}}));
    out.push_back(Diagnostics());
    json positions = json::array();
    for (int line = 0; line < 6; ++line)
      for (int ch : {0, 1, 3, 9})
        positions.push_back({{"line", line}, {"character", ch}});
    out.push_back(Call("textDocument/selectionRange",
                       {{"textDocument", doc}, {"positions", positions}}));
    for (const json& p : positions) {
      out.push_back(
          Call("textDocument/hover", {{"textDocument", doc}, {"position", p}}));
      out.push_back(Call("textDocument/documentHighlight",
                         {{"textDocument", doc}, {"position", p}}));
    }
    out.push_back(Call("textDocument/inlayHint",
                       {{"textDocument", doc},
                        {"range",
                         {{"start", {{"line", 0}, {"character", 0}}},
                          {"end", {{"line", 1000}, {"character", 0}}}}}}));
    json tokens = Call("textDocument/semanticTokens/full", {{"textDocument", doc}});
    out.push_back(tokens["data"]);
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const uint8_t flags = data[0];
  const bool utf8 = flags & 1;
  size_t len = static_cast<size_t>(data[1]) << 8 | data[2];
  const uint8_t* p = data + 3;
  const uint8_t* end = data + size;
  len = std::min(len, static_cast<size_t>(end - p));
  std::string text =
      AsSent(std::string_view(reinterpret_cast<const char*>(p), len));
  p += len;

  Session s;
  json caps = json::object();
  if (utf8) caps["general"]["positionEncodings"] = {"utf-8"};
  json init_options = {{"inlayHints", true},
                       {"rules", flags & 2 ? "listing" : "c"}};
  if (flags & 8) {
    init_options["defines"] = {"A"};
    init_options["undefines"] = {"B"};
  }
  s.Call("initialize",
         {{"capabilities", caps}, {"initializationOptions", init_options}});
  s.Notify("initialized", json::object());
  s.Notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", "file:///f.c"},
                                      {"languageId", "c"},
                                      {"version", 1},
                                      {"text", text}}}});
  json changes = json::array();
  int version = 1;
  auto send = [&]() {
    if (changes.empty()) return;
    s.Notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", "file:///f.c"}, {"version", ++version}}},
         {"contentChanges", changes}});
    changes = json::array();
  };
  while (end - p >= 5) {
    const int64_t l0 = p[0] % 16, c0 = p[1] % 32, l1 = p[2] % 16,
                  c1 = p[3] % 32;
    const size_t n = std::min(static_cast<size_t>(p[4] % 16),
                              static_cast<size_t>(end - p - 5));
    const std::string with =
        AsSent(std::string_view(reinterpret_cast<const char*>(p + 5), n));
    p += 5 + n;
    size_t b = PlainOffset(text, l0, c0, utf8),
           e = PlainOffset(text, l1, c1, utf8);
    if (e < b) std::swap(b, e);
    text.replace(b, e - b, with);
    changes.push_back({{"range",
                        {{"start", {{"line", l0}, {"character", c0}}},
                         {"end", {{"line", l1}, {"character", c1}}}}},
                       {"text", with}});
    if (flags & 4) send();
  }
  send();
  const json edited = s.Answers();
  // An edit in UTF-8 positions may split a character: the server answers
  // for those bytes, but JSON cannot carry them back to it fresh.
  if (AsSent(text) != text) return 0;
  s.Notify("textDocument/didClose",
           {{"textDocument", {{"uri", "file:///f.c"}}}});
  s.Notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", "file:///f.c"},
                                      {"languageId", "c"},
                                      {"version", 1},
                                      {"text", text}}}});
  const json fresh = s.Answers();
  for (size_t i = 0; i < edited.size(); ++i)
    if (edited[i] != fresh[i])
      Fail("answer " + std::to_string(i), edited[i], fresh[i]);
  return 0;
}

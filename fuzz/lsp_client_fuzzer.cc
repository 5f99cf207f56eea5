// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Fuzz target: a hostile client. The input is a byte stream as an editor
// writes it to nestmark-lsp (framing and all), read through the server's
// own framing in small or large reads. After every message each open
// document must get the answers (folding ranges, diagnostics, selection
// ranges, hovers, highlights, inlay hints) that a fresh server with the
// same settings gives its text opened anew: a message that applies only
// in part, a reopen, a wrong type or a surrogate must leave no text beside
// an analysis of another, and no request unanswered.
//
// Input layout: a flags byte (bit 0 UTF-8 positions, bit 1 line folding
// only, bit 2 collapsed text, bit 3 a plain-text hover, bit 4 reads of
// one byte at a time, bit 5 bodies apart by NUL bytes, each framed here
// with its true length, so that a mutation inside one keeps the framing),
// then the stream.
#include <sys/types.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/framing.h"
#include "lsp/server.h"

namespace {

using nestmark::lsp::MessageReader;
using nestmark::lsp::Server;
using nlohmann::json;

std::string Dump(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct Session {
  std::vector<std::string> sent;
  std::map<std::string, json> published;  // the last diagnostics of each
  Server server{[this](const std::string& m) {
    if (m.find("textDocument/publishDiagnostics") == std::string::npos) {
      sent.push_back(m);
      return;
    }
    const json j = json::parse(m);
    if (j.value("method", "") != "textDocument/publishDiagnostics") {
      sent.push_back(m);
      return;
    }
    published[j["params"]["uri"]] = j["params"]["diagnostics"];
  }};
  int next = 1;

  json Call(const std::string& method, json params) {
    const std::string id = "probe-" + std::to_string(next++);
    const size_t from = sent.size();
    server.Receive(Dump({{"jsonrpc", "2.0"},
                         {"id", id},
                         {"method", method},
                         {"params", std::move(params)}}));
    for (size_t i = from; i < sent.size(); ++i) {
      json m = json::parse(sent[i]);
      if (m.value("id", json()) == id && !m.contains("method")) {
        sent.resize(from);
        m.erase("id");
        return m;
      }
    }
    fprintf(stderr, "no answer to %s\n", method.c_str());
    abort();
  }
  void Notify(const std::string& method, json params) {
    server.Receive(Dump({{"jsonrpc", "2.0"},
                         {"method", method},
                         {"params", std::move(params)}}));
  }
  json Published(const std::string& uri) const {
    auto it = published.find(uri);
    return it == published.end() ? json() : it->second;
  }
  // Everything the server would tell about the document, asked at once.
  json Answers(const std::string& uri) {
    const json doc = {{"uri", uri}};
    std::vector<std::pair<std::string, json>> asked;
    asked.push_back({"textDocument/foldingRange", {{"textDocument", doc}}});
    json positions = json::array();
    for (int line = 0; line < 3; ++line)
      for (int ch : {0, 2})
        positions.push_back({{"line", line}, {"character", ch}});
    asked.push_back({"textDocument/selectionRange",
                     {{"textDocument", doc}, {"positions", positions}}});
    for (const json& p : positions) {
      asked.push_back(
          {"textDocument/hover", {{"textDocument", doc}, {"position", p}}});
      asked.push_back({"textDocument/documentHighlight",
                       {{"textDocument", doc}, {"position", p}}});
    }
    asked.push_back({"textDocument/inlayHint",
                     {{"textDocument", doc},
                      {"range",
                       {{"start", {{"line", 0}, {"character", 0}}},
                        {"end", {{"line", 100}, {"character", 0}}}}}}});
    std::vector<std::string> bodies;
    const int first = next;
    for (auto& [method, params] : asked)
      bodies.push_back(Dump({{"jsonrpc", "2.0"},
                             {"id", next++},
                             {"method", method},
                             {"params", std::move(params)}}));
    const size_t from = sent.size();
    server.Batch(bodies);
    json out = json::array({Published(uri)});
    for (size_t i = from; i < sent.size(); ++i) {
      json m = json::parse(sent[i]);
      if (m.contains("method") || !m.contains("id") ||
          !m["id"].is_number_integer())
        continue;
      if (m["id"] != first + static_cast<int>(out.size()) - 1) break;
      m.erase("id");
      out.push_back(std::move(m));
    }
    sent.resize(from);
    if (out.size() != asked.size() + 1) {
      fprintf(stderr, "%zu of %zu requests answered in order\n", out.size() - 1,
              asked.size());
      abort();
    }
    return out;
  }
  void Initialize(uint8_t flags) {
    json caps = json::object();
    if (flags & 1) caps["general"]["positionEncodings"] = {"utf-8"};
    caps["textDocument"]["foldingRange"]["lineFoldingOnly"] = (flags & 2) != 0;
    caps["textDocument"]["foldingRange"]["foldingRange"]["collapsedText"] =
        (flags & 4) != 0;
    if (flags & 8)
      caps["textDocument"]["hover"]["contentFormat"] = {"plaintext"};
    Call("initialize", {{"capabilities", caps}});
    Notify("initialized", json::object());
  }
};

[[noreturn]] void Fail(std::string_view uri, const json& a, const json& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (a[i] == b[i]) continue;
    fprintf(stderr, "%.*s: answer %zu differs from a fresh server's\n%s\n%s\n",
            static_cast<int>(uri.size()), uri.data(), i,
            a[i].dump().substr(0, 2000).c_str(),
            b[i].dump().substr(0, 2000).c_str());
    break;
  }
  abort();
}

// Every open document against a fresh server given its text and settings;
// its answers are asked once for each text and settings.
struct Prober {
  uint8_t flags;
  std::unique_ptr<Session> fresh;
  std::map<std::string, json> known;

  void Probe(Session& hostile) {
    const auto& s = hostile.server.settings();
    const json settings = {
        {"rules", s.rules == nestmark::Rules::kC ? "c" : "listing"},
        {"markerChar", static_cast<int>(s.marker_char)},
        {"inlayHints", s.inlay_hints}};
    auto texts = hostile.server.OpenTexts();
    if (texts.size() > 3) texts.resize(3);  // enough to catch a mix-up
    for (const auto& [u, t] : texts) {
      const std::string uri(u), text(t);
      // What JSON cannot carry (bytes split by UTF-8 positions) no fresh
      // server can be given.
      if (json::parse(Dump(text)).get<std::string>() != text) continue;
      const std::string key = Dump({settings, uri, text});
      auto it = known.find(key);
      if (it == known.end()) {
        if (!fresh) {
          fresh = std::make_unique<Session>();
          fresh->Initialize(flags);
        }
        fresh->Notify("workspace/didChangeConfiguration",
                      {{"settings", settings}});
        fresh->Notify("textDocument/didOpen", {{"textDocument",
                                                {{"uri", uri},
                                                 {"languageId", "c"},
                                                 {"version", 1},
                                                 {"text", text}}}});
        it = known.emplace(key, fresh->Answers(uri)).first;
        fresh->Notify("textDocument/didClose",
                      {{"textDocument", {{"uri", uri}}}});
      }
      const json a = hostile.Answers(uri);
      if (a != it->second) Fail(uri, a, it->second);
    }
  }
};

}  // namespace

// Each input makes thousands of small JSON values: with the default
// quarantine and stack depth the sanitizer's own memory outgrows the rss
// limit of a long run (853 MB against 454 MB over 556 inputs).
extern "C" const char* __asan_default_options() {
  return "quarantine_size_mb=64:malloc_context_size=12";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t flags = data[0];
  const char* p = reinterpret_cast<const char*>(data + 1);
  const char* end = reinterpret_cast<const char*>(data + size);
  std::string framed;
  if (flags & 32) {
    for (std::string_view rest(p, static_cast<size_t>(end - p));;) {
      const size_t nul = rest.find('\0');
      framed += nestmark::lsp::Frame(rest.substr(0, nul));
      if (nul == std::string_view::npos) break;
      rest.remove_prefix(nul + 1);
    }
    p = framed.data();
    end = p + framed.size();
  }
  const size_t chunk = flags & 16 ? 1 : 4096;
  MessageReader reader(
      [&](char* buf, size_t cap) -> ssize_t {
        const size_t n = std::min({cap, chunk, static_cast<size_t>(end - p)});
        memcpy(buf, p, n);
        p += n;
        return static_cast<ssize_t>(n);
      },
      size_t{1} << 20);
  Session hostile;
  hostile.Initialize(flags);
  Prober prober{flags, nullptr, {}};
  std::string body, error;
  for (;;) {
    const MessageReader::Status st = reader.Next(body, error);
    if (st == MessageReader::Status::kEnd) break;
    if (st == MessageReader::Status::kMessage) {
      std::vector<std::string> one{std::move(body)};
      hostile.server.Batch(one);
    } else {
      hostile.server.Refuse(error);
    }
    error.clear();
    // Shut down, the server answers nothing more.
    if (hostile.server.exited() || hostile.server.exit_code() == 0) break;
    prober.Probe(hostile);
    hostile.sent.clear();
  }
  return 0;
}

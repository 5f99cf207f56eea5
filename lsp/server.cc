// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/server.h"

#include <algorithm>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/identity.h"
#include "lsp/framing.h"
#include "lsp/json_parse.h"

namespace nestmark::lsp {

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

// Thrown by a handler for what the client got wrong.
struct BadParams {
  std::string why;
};

const json& Need(const json& j, const char* key) {
  if (!j.is_object() || !j.contains(key))
    throw BadParams{std::string("missing \"") + key + "\""};
  return j[key];
}

json& Need(json& j, const char* key) {
  if (!j.is_object() || !j.contains(key))
    throw BadParams{std::string("missing \"") + key + "\""};
  return j[key];
}

Position PositionOf(const json& j) {
  return {Need(j, "line").get<int64_t>(), Need(j, "character").get<int64_t>()};
}

// The value at `path`, or null when it is not there.
const json* Path(const json& j, std::initializer_list<const char*> path) {
  const json* at = &j;
  for (const char* k : path) {
    if (!at->is_object() || !at->contains(k)) return nullptr;
    at = &(*at)[k];
  }
  return at;
}

bool Flag(const json& j, std::initializer_list<const char*> path) {
  const json* at = Path(j, path);
  return at && at->is_boolean() && at->get<bool>();
}

}  // namespace

Server::Server(Send send, Log log)
    : send_(std::move(send)), log_(std::move(log)) {
  ProcessOptions o;
  o.StructureRules = Rules::kC;
  ctx_ = std::make_unique<Context>(o);
}

Server::~Server() = default;

// Paths and texts are bytes: what is no UTF-8 goes out as U+FFFD.
void Server::Out(const json& msg) {
  send_(msg.dump(-1, ' ', false, json::error_handler_t::replace));
}

void Server::ReplyText(const json& id, const std::string& result) {
  send_("{\"id\":" + id.dump() + ",\"jsonrpc\":\"2.0\",\"result\":" + result +
        "}");
}

Server::Document& Server::Opened(const json& params) {
  Document* d = Find(params);
  if (!d) throw BadParams{"no such open document"};
  return *d;
}

void Server::Reply(const json& id, json result) {
  Out({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::Error(const json& id, int code, const std::string& message) {
  Out({{"jsonrpc", "2.0"},
         {"id", id},
         {"error", {{"code", code}, {"message", message}}}});
}

void Server::Refuse(std::string_view why) {
  Say(why);
  Error(nullptr, kParseError, std::string(why));
}

void Server::Batch(std::vector<std::string>& bodies) {
  // Parsed first, so that a cancellation reaches the requests still
  // waiting before it; a body that is no JSON keeps its place as its error.
  std::vector<json> msgs;
  std::vector<std::string> refused(bodies.size());
  msgs.reserve(bodies.size());
  for (size_t i = 0; i < bodies.size(); ++i) {
    std::string& body = bodies[i];
    json j;
    if (NestsDeeper(body, kMaxJsonDepth)) {
      refused[i] =
          "a message nested deeper than " + std::to_string(kMaxJsonDepth);
    } else {
      if (!parser_.Parse(body, j)) refused[i] = "a message that is no JSON";
      std::string().swap(body);  // its text lives on in j
    }
    if (j.is_object() && j.contains("method") &&
        j["method"] == "$/cancelRequest" && j.contains("params") &&
        j["params"].is_object() && j["params"].contains("id"))
      cancelled_.insert(j["params"]["id"].dump());
    msgs.push_back(std::move(j));
  }
  for (size_t i = 0; i < msgs.size() && !exited_; ++i) {
    // A document's text is moved out of its message, not copied.
    if (refused[i].empty()) {
      Handle(msgs[i]);
    } else {
      Refuse(refused[i]);
    }
  }
  cancelled_.clear();
  if (!exited_) Flush();
  GiveBack();
}

// The allocator keeps what closed documents freed for the process; once
// enough has gone, it hands the free pages back to the system.
void Server::GiveBack() {
  constexpr size_t kClosedTextBytes = size_t{8} << 20;
  if (closed_bytes_ < kClosedTextBytes) return;
  closed_bytes_ = 0;
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void Server::Handle(json& msg) {
  if (!msg.is_object() || !msg.contains("method") ||
      !msg["method"].is_string()) {
    // A response to a request of ours (we send only refreshes) needs nothing.
    if (msg.is_object() && msg.contains("id") &&
        (msg.contains("result") || msg.contains("error")))
      return;
    Error(msg.is_object() && msg.contains("id") ? msg["id"] : json(nullptr),
          kInvalidRequest, "not a request or notification");
    return;
  }
  const std::string& method = msg["method"].get_ref<const std::string&>();
  static const json kNone;
  json& params = msg.contains("params") ? msg["params"] : msg["params"] = kNone;
  const bool request = msg.contains("id");
  if (request) {
    const json& id = msg["id"];
    if (!id.is_string() && !id.is_number_integer()) {
      Error(nullptr, kInvalidRequest, "an id is a number or a string");
      return;
    }
    if (cancelled_.count(id.dump())) {
      Error(id, kRequestCancelled, "cancelled");
      return;
    }
    if (!initialized_ && method != "initialize") {
      Error(id, kServerNotInitialized, "initialize first");
      return;
    }
    if (shut_down_) {
      Error(id, kInvalidRequest, "the server is shut down");
      return;
    }
    try {
      // The longest answer, written as it is made.
      if (method == "textDocument/foldingRange") {
        ReplyText(id, FoldingRanges(ViewOf(Opened(params)), folding_));
      } else {
        Reply(id, Request(method, params));
      }
    } catch (const BadParams& e) {
      Error(id, kInvalidParams, method + ": " + e.why);
    } catch (const json::exception& e) {
      Error(id, kInvalidParams, method + ": " + e.what());
    } catch (const std::bad_alloc&) {
      Error(id, kInternalError, method + ": out of memory");
    } catch (const std::pair<int, std::string>& e) {
      Error(id, e.first, e.second);
    } catch (const std::exception& e) {
      // A fault of the server's own: answered, logged, and the server goes
      // on with its other documents.
      Say(method + ": " + e.what());
      Error(id, kInternalError, method + ": " + e.what());
    }
    return;
  }
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shut_down_) return;
  try {
    Notification(method, params);
  } catch (const BadParams& e) {
    Say(method + ": " + e.why);
  } catch (const json::exception& e) {
    Say(method + ": " + e.what());
  } catch (const std::bad_alloc&) {
    Say(method + ": out of memory");
  } catch (const std::exception& e) {
    Say(method + ": " + e.what());
  }
}

json Server::Initialize(const json& params) {
  if (initialized_)
    throw std::pair<int, std::string>(kInvalidRequest, "initialized already");
  const json caps = params.is_object()
                        ? params.value("capabilities", json::object())
                        : json::object();
  enc_ = Encoding::kUtf16;
  if (caps.is_object() && caps.contains("general") &&
      caps["general"].is_object() &&
      caps["general"].contains("positionEncodings") &&
      caps["general"]["positionEncodings"].is_array())
    for (const json& e : caps["general"]["positionEncodings"])
      if (e == "utf-8") enc_ = Encoding::kUtf8;
  folding_.line_only =
      Flag(caps, {"textDocument", "foldingRange", "lineFoldingOnly"});
  folding_.collapsed_text = Flag(
      caps, {"textDocument", "foldingRange", "foldingRange", "collapsedText"});
  folding_.limit = -1;
  if (caps.is_object() && caps.contains("textDocument")) {
    const json& fr = caps["textDocument"].value("foldingRange", json::object());
    if (fr.is_object() && fr.contains("rangeLimit") &&
        fr["rangeLimit"].is_number_integer() && fr["rangeLimit"] >= 0)
      folding_.limit = fr["rangeLimit"].get<int64_t>();
  }
  refresh_hints_ = Flag(caps, {"workspace", "inlayHint", "refreshSupport"});
  // The client's formats in its order of preference; markdown when it
  // names none.
  hover_markdown_ = true;
  if (const json* f = Path(caps, {"textDocument", "hover", "contentFormat"});
      f && f->is_array() && !f->empty()) {
    hover_markdown_ = false;
    for (const json& k : *f) {
      if (k == "markdown") hover_markdown_ = true;
      if (k == "markdown" || k == "plaintext") break;
    }
  }
  if (params.is_object() && params.contains("initializationOptions"))
    if (std::string why =
            ApplySettings(params["initializationOptions"], settings_);
        !why.empty())
      Say("initializationOptions: " + why);
  initialized_ = true;
  return {{"capabilities",
           {{"positionEncoding", enc_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", 2}, {"save", false}}},
            {"foldingRangeProvider", true},
            {"selectionRangeProvider", true},
            {"hoverProvider", true},
            {"documentHighlightProvider", true},
            {"inlayHintProvider", true}}},
          {"serverInfo", {{"name", "nestmark-lsp"}, {"version", kVersion}}}};
}

json Server::Request(const std::string& method, const json& params) {
  if (method == "initialize") return Initialize(params);
  if (method == "shutdown") {
    shut_down_ = true;
    return nullptr;
  }
  auto doc = [&]() -> Document& {
    Document* d = Find(params);
    if (!d) throw BadParams{"no such open document"};
    return *d;
  };
  if (method == "textDocument/selectionRange")
    return SelectionRanges(ViewOf(doc()), Need(params, "positions"));
  if (method == "textDocument/hover")
    return Hover(ViewOf(doc()), PositionOf(Need(params, "position")),
                 hover_markdown_);
  if (method == "textDocument/documentHighlight")
    return Highlights(ViewOf(doc()), PositionOf(Need(params, "position")));
  if (method == "textDocument/inlayHint") {
    Document& d = doc();
    if (!settings_.inlay_hints) return json::array();
    const json& range = Need(params, "range");
    return InlayHints(ViewOf(d), PositionOf(Need(range, "start")).line,
                      PositionOf(Need(range, "end")).line);
  }
  throw std::pair<int, std::string>(kMethodNotFound, "no method " + method);
}

void Server::Notification(const std::string& method, json& params) {
  if (method == "textDocument/didOpen") return Open(params);
  if (method == "textDocument/didChange") return Change(params);
  if (method == "textDocument/didClose") return Close(params);
  if (method == "workspace/didChangeConfiguration")
    return Configure(params.is_object() ? params.value("settings", json())
                                        : json());
  // initialized, $/cancelRequest (taken in Batch), $/setTrace and the rest
  // need nothing.
}

std::vector<std::pair<std::string_view, std::string_view>> Server::OpenTexts()
    const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const auto& [uri, d] : docs_) out.emplace_back(uri, d.text.text());
  return out;
}

Server::Document* Server::Find(const json& params) {
  const json& uri = Need(Need(params, "textDocument"), "uri");
  auto it = docs_.find(uri.get<std::string>());
  return it == docs_.end() ? nullptr : &it->second;
}

const Analysis& Server::Analysed(Document& d) {
  if (!d.analysed) {
    Analyze(*ctx_, d.text.text(), settings_.rules, d.analysis);
    ctx_->TrimScratch(size_t{4} << 20);
    d.analysed = true;
  }
  return d.analysis;
}

// Every field is read before the document is touched: a message that is
// refused leaves it as it was, and one that applies marks it for analysis
// before its text changes.
void Server::Open(json& params) {
  json& td = Need(params, "textDocument");
  const std::string& uri = Need(td, "uri").get_ref<const std::string&>();
  std::string& text = Need(td, "text").get_ref<std::string&>();
  // The version only labels the diagnostics: one of another type is let be.
  const json* version = td.contains("version") ? &td["version"] : nullptr;
  Document& d = docs_[uri];
  d.analysed = false;
  d.publish = true;
  d.version = version && version->is_number_integer()
                  ? version->get<int64_t>()
                  : 0;
  d.text = TextDocument(std::move(text));
}

void Server::Change(json& params) {
  Document* d = Find(params);
  if (!d) throw BadParams{"no such open document"};
  json& changes = Need(params, "contentChanges");
  if (!changes.is_array()) throw BadParams{"contentChanges: not an array"};
  struct Edit {
    const json* range;  // null: the whole text
    std::string* text;
  };
  std::vector<Edit> edits;
  edits.reserve(changes.size());
  for (json& c : changes) {
    std::string& text = Need(c, "text").get_ref<std::string&>();
    const json* range = c.contains("range") ? &c["range"] : nullptr;
    if (range) {
      PositionOf(Need(*range, "start"));
      PositionOf(Need(*range, "end"));
    }
    edits.push_back({range, &text});
  }
  const json& td = params["textDocument"];
  d->analysed = false;
  d->publish = true;
  if (td.contains("version") && td["version"].is_number_integer())
    d->version = td["version"].get<int64_t>();
  for (const Edit& e : edits) {
    if (!e.range) {
      d->text = TextDocument(std::move(*e.text));
      continue;
    }
    size_t b = d->text.Offset(PositionOf((*e.range)["start"]), enc_);
    size_t end = d->text.Offset(PositionOf((*e.range)["end"]), enc_);
    if (end < b) std::swap(b, end);
    d->text.Replace(b, end, *e.text);
  }
}

void Server::Close(const json& params) {
  const std::string& uri =
      Need(Need(params, "textDocument"), "uri").get_ref<const std::string&>();
  auto it = docs_.find(uri);
  if (it == docs_.end()) return;
  closed_bytes_ += it->second.text.text().size();
  docs_.erase(it);
  Out({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
}

void Server::Configure(const json& settings) {
  const Settings before = settings_;
  if (std::string why = ApplySettings(settings, settings_); !why.empty())
    Say("didChangeConfiguration: " + why);
  if (settings_.rules != before.rules) {
    for (auto& [uri, d] : docs_) {
      d.analysed = false;
      d.publish = true;
    }
  }
  if (refresh_hints_ && (settings_.inlay_hints != before.inlay_hints ||
                         settings_.marker_char != before.marker_char ||
                         settings_.rules != before.rules))
    Out({{"jsonrpc", "2.0"},
           {"id", "nestmark-" + std::to_string(next_id_++)},
           {"method", "workspace/inlayHint/refresh"}});
}

void Server::Flush() {
  for (auto& [uri, d] : docs_) {
    if (!d.publish) continue;
    d.publish = false;
    json diags = Diagnostics(ViewOf(d), uri);
    Out({{"jsonrpc", "2.0"},
           {"method", "textDocument/publishDiagnostics"},
           {"params",
            {{"uri", uri}, {"version", d.version}, {"diagnostics", diags}}}});
  }
}

}  // namespace nestmark::lsp

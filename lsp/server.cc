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
#include "lsp/knowledge.h"
#include "lsp/protocol.h"

namespace nestmark::lsp {

namespace {

constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;
constexpr int kRequestCancelled = -32800;

const json kNull;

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

// Reads a message's fields; the first that is missing or of the wrong type
// is kept, and what is read after it is null.
class Server::Fields {
 public:
  const json& At(const json& j, const char* key) {
    if (!ok()) return kNull;
    if (!j.is_object() || !j.contains(key)) {
      why_ = std::string("missing \"") + key + "\"";
      return kNull;
    }
    return j[key];
  }
  // The string at `key`, to be read or taken; null when there is none.
  std::string* String(json& j, const char* key) {
    if (!ok()) return nullptr;
    if (!j.is_object() || !j.contains(key) || !j[key].is_string()) {
      why_ = std::string("\"") + key + "\": not a string";
      return nullptr;
    }
    return &j[key].get_ref<std::string&>();
  }
  int64_t Integer(const json& j, const char* key) {
    const json& v = At(j, key);
    if (!ok()) return 0;
    if (!v.is_number_integer()) {
      why_ = std::string("\"") + key + "\": not an integer";
      return 0;
    }
    return v.get<int64_t>();
  }
  Position PositionOf(const json& j) {
    const int64_t line = Integer(j, "line");
    return {line, Integer(j, "character")};
  }
  bool ok() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  Failure failure() const { return {kInvalidParams, why_}; }

 private:
  std::string why_;
};

// Each request the server answers, with the capability that announces it:
// a new one is a row here and a feature function.
const Server::Method Server::kMethods[] = {
    {"initialize", nullptr,
     [](Server& s, json& params) { return s.Initialize(params); }, nullptr},
    {"shutdown", nullptr,
     [](Server& s, json&) -> Reply {
       s.shut_down_ = true;
       return json(nullptr);
     },
     nullptr},
    // The longest answer, written as it is made.
    {"textDocument/foldingRange", "foldingRangeProvider", nullptr,
     [](Server& s, const View& v, Fields&, const json&) -> Reply {
       return JsonText{FoldingRanges(v, s.folding_)};
     }},
    {"textDocument/selectionRange", "selectionRangeProvider", nullptr,
     [](Server&, const View& v, Fields& f, const json& params) -> Reply {
       const json& ps = f.At(params, "positions");
       if (f.ok() && !ps.is_array())
         return Failure{kInvalidParams, "\"positions\": not an array"};
       std::vector<Position> positions;
       for (const json& p : ps) positions.push_back(f.PositionOf(p));
       if (!f.ok()) return f.failure();
       return ToJson(SelectionRanges(v, positions));
     }},
    {"textDocument/hover", "hoverProvider", nullptr,
     [](Server& s, const View& v, Fields& f, const json& params) -> Reply {
       const Position p = f.PositionOf(f.At(params, "position"));
       if (!f.ok()) return f.failure();
       return ToJson(Hover(v, p, s.hover_markdown_));
     }},
    {"textDocument/documentHighlight", "documentHighlightProvider", nullptr,
     [](Server&, const View& v, Fields& f, const json& params) -> Reply {
       const Position p = f.PositionOf(f.At(params, "position"));
       if (!f.ok()) return f.failure();
       return HighlightsJson(Highlights(v, p));
     }},
    {"textDocument/inlayHint", "inlayHintProvider", nullptr,
     [](Server& s, const View& v, Fields& f, const json& params) -> Reply {
       const json& range = f.At(params, "range");
       const Position start = f.PositionOf(f.At(range, "start"));
       const Position end = f.PositionOf(f.At(range, "end"));
       if (!f.ok()) return f.failure();
       if (!s.settings_.inlay_hints) return json::array();
       return ToJson(InlayHints(v, start.line, end.line));
     }},
    // Announced with their legend in Initialize.
    {"textDocument/semanticTokens/full", nullptr,
     [](Server& s, json& params) -> Reply {
       std::string why;
       Document* d = s.Opened(params, why);
       if (!d) return Failure{kInvalidParams, why};
       return s.Tokens(*d, nullptr);
     },
     nullptr},
    {"textDocument/semanticTokens/full/delta", nullptr,
     [](Server& s, json& params) -> Reply {
       std::string why;
       Document* d = s.Opened(params, why);
       if (!d) return Failure{kInvalidParams, why};
       Fields f;
       const std::string* previous = f.String(params, "previousResultId");
       if (!f.ok()) return f.failure();
       return s.Tokens(*d, previous);
     },
     nullptr},
    {"textDocument/semanticTokens/range", nullptr, nullptr,
     [](Server& s, const View& v, Fields& f, const json& params) -> Reply {
       const json& range = f.At(params, "range");
       const Position start = f.PositionOf(f.At(range, "start"));
       const Position end = f.PositionOf(f.At(range, "end"));
       if (!f.ok()) return f.failure();
       json data = json::array();
       if (!s.inactive_regions_ && start.line <= end.line && end.line >= 0)
         data = InactiveTokens(
             v, static_cast<size_t>(std::max<int64_t>(start.line, 0)),
             static_cast<size_t>(end.line));
       return json{{"data", std::move(data)}};
     }},
};

// initialized, $/cancelRequest (taken in Batch), $/setTrace and the rest
// need nothing.
const Server::Notice Server::kNotices[] = {
    {"textDocument/didOpen", &Server::Open},
    {"textDocument/didChange", &Server::Change},
    {"textDocument/didClose", &Server::Close},
    {"workspace/didChangeConfiguration", &Server::Configure},
};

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

void Server::Answer(const json& id, Reply reply) {
  if (auto* f = std::get_if<Failure>(&reply))
    return Error(id, f->code, f->message);
  if (auto* t = std::get_if<JsonText>(&reply))
    return send_("{\"id\":" + id.dump() +
                 ",\"jsonrpc\":\"2.0\",\"result\":" + t->text + "}");
  Out({{"jsonrpc", "2.0"},
       {"id", id},
       {"result", std::move(std::get<json>(reply))}});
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
    if (const json* id = Path(j, {"params", "id"});
        id && j.value("method", json()) == "$/cancelRequest")
      cancelled_.insert(id->dump());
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
  json& params = msg.contains("params") ? msg["params"] : msg["params"] = kNull;
  if (msg.contains("id")) {
    const json& id = msg["id"];
    if (!id.is_string() && !id.is_number_integer()) {
      Error(nullptr, kInvalidRequest, "an id is a number or a string");
      return;
    }
    if (cancelled_.count(id.dump()))
      return Error(id, kRequestCancelled, "cancelled");
    if (!initialized_ && method != "initialize")
      return Error(id, kServerNotInitialized, "initialize first");
    if (shut_down_)
      return Error(id, kInvalidRequest, "the server is shut down");
    const auto m =
        std::find_if(std::begin(kMethods), std::end(kMethods),
                     [&](const Method& k) { return method == k.name; });
    if (m == std::end(kMethods))
      return Error(id, kMethodNotFound, "no method " + method);
    try {
      Reply r = Request(*m, params);
      // What the client got wrong is told with the method's name.
      if (auto* f = std::get_if<Failure>(&r); f && f->code == kInvalidParams)
        f->message = method + ": " + f->message;
      Answer(id, std::move(r));
    } catch (const std::bad_alloc&) {
      Error(id, kInternalError, method + ": out of memory");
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
  const auto n =
      std::find_if(std::begin(kNotices), std::end(kNotices),
                   [&](const Notice& k) { return method == k.name; });
  if (n == std::end(kNotices)) return;
  try {
    if (std::string why = (this->*n->handle)(params); !why.empty())
      Say(method + ": " + why);
  } catch (const std::bad_alloc&) {
    Say(method + ": out of memory");
  } catch (const std::exception& e) {
    Say(method + ": " + e.what());
  }
}

Server::Reply Server::Initialize(json& params) {
  if (initialized_) return Failure{kInvalidRequest, "initialized already"};
  const json* found = Path(params, {"capabilities"});
  const json& caps = found && found->is_object() ? *found : kNull;
  enc_ = Encoding::kUtf16;
  if (const json* e = Path(caps, {"general", "positionEncodings"});
      e && e->is_array())
    for (const json& k : *e)
      if (k == "utf-8") enc_ = Encoding::kUtf8;
  folding_.line_only =
      Flag(caps, {"textDocument", "foldingRange", "lineFoldingOnly"});
  folding_.collapsed_text = Flag(
      caps, {"textDocument", "foldingRange", "foldingRange", "collapsedText"});
  folding_.limit = -1;
  if (const json* l =
          Path(caps, {"textDocument", "foldingRange", "rangeLimit"});
      l && l->is_number_integer() && *l >= 0)
    folding_.limit = l->get<int64_t>();
  refresh_hints_ = Flag(caps, {"workspace", "inlayHint", "refreshSupport"});
  refresh_tokens_ =
      Flag(caps, {"workspace", "semanticTokens", "refreshSupport"});
  inactive_regions_ = Flag(
      caps, {"textDocument", "inactiveRegionsCapabilities", "inactiveRegions"});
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
  if (const json* o = Path(params, {"initializationOptions"}))
    if (std::string why = ApplySettings(*o, settings_); !why.empty())
      Say("initializationOptions: " + why);
  root_ = WorkspaceRoot(params);
  Reconfigure();
  initialized_ = true;
  json capabilities = {
      {"positionEncoding", enc_ == Encoding::kUtf8 ? "utf-8" : "utf-16"},
      {"textDocumentSync",
       {{"openClose", true}, {"change", 2}, {"save", false}}}};
  for (const Method& m : kMethods)
    if (m.capability) capabilities[m.capability] = true;
  // The lines a configuration rules out, as clangd marks inactive code.
  capabilities["semanticTokensProvider"] = {
      {"legend",
       {{"tokenTypes", {"comment"}}, {"tokenModifiers", {"inactive"}}}},
      {"full", {{"delta", true}}},
      {"range", true}};
  if (inactive_regions_) capabilities["inactiveRegionsProvider"] = true;
  return json{
      {"capabilities", std::move(capabilities)},
      {"serverInfo", {{"name", "nestmark-lsp"}, {"version", kVersion}}}};
}

Server::Reply Server::Request(const Method& m, json& params) {
  if (m.handle) return m.handle(*this, params);
  std::string why;
  Document* d = Opened(params, why);
  if (!d) return Failure{kInvalidParams, why};
  Fields f;
  return m.about(*this, ViewOf(*d), f, params);
}

std::vector<std::pair<std::string_view, std::string_view>> Server::OpenTexts()
    const {
  std::vector<std::pair<std::string_view, std::string_view>> out;
  for (const auto& [uri, d] : docs_) out.emplace_back(uri, d.text.text());
  return out;
}

Server::Document* Server::Opened(const json& params, std::string& why) {
  Fields f;
  const json& uri = f.At(f.At(params, "textDocument"), "uri");
  if (f.ok() && !uri.is_string()) return why = "\"uri\": not a string", nullptr;
  if (!f.ok()) return why = f.why(), nullptr;
  auto it = docs_.find(uri.get_ref<const std::string&>());
  if (it == docs_.end()) return why = "no such open document", nullptr;
  return &it->second;
}

const Analysis& Server::Analysed(Document& d) {
  if (!d.analysed) {
    Analyze(*ctx_, d.text.text(), settings_.rules,
            d.own ? d.own.get() : &known_, d.analysis);
    ctx_->TrimScratch(size_t{4} << 20);
    d.analysed = true;
  }
  return d.analysis;
}

// Every field is read before the document is touched: a message that is
// refused leaves it as it was, and one that applies marks it for analysis
// before its text changes.
std::string Server::Open(json& params) {
  Fields f;
  if (!params.is_object() || !params.contains("textDocument"))
    return "missing \"textDocument\"";
  json& td = params["textDocument"];
  const std::string* uri = f.String(td, "uri");
  std::string* text = f.String(td, "text");
  if (!f.ok()) return f.why();
  // The version only labels the diagnostics: one of another type is let be.
  const json* version = Path(td, {"version"});
  Document& d = docs_[*uri];
  d.analysed = false;
  d.publish = true;
  d.version =
      version && version->is_number_integer() ? version->get<int64_t>() : 0;
  d.text = TextDocument(std::move(*text));
  Learn(*uri, d);
  return "";
}

std::string Server::Change(json& params) {
  std::string why;
  Document* d = Opened(params, why);
  if (!d) return why;
  Fields f;
  json* changes =
      params.contains("contentChanges") ? &params["contentChanges"] : nullptr;
  if (!changes || !changes->is_array()) return "contentChanges: not an array";
  struct Edit {
    bool whole;
    Position start, end;
    std::string* text;
  };
  std::vector<Edit> edits;
  edits.reserve(changes->size());
  for (json& c : *changes) {
    std::string* text = f.String(c, "text");
    const bool whole = f.ok() && !c.contains("range");
    const json& range = whole ? kNull : f.At(c, "range");
    const Position start =
        whole ? Position{} : f.PositionOf(f.At(range, "start"));
    const Position end = whole ? Position{} : f.PositionOf(f.At(range, "end"));
    if (!f.ok()) return f.why();
    edits.push_back({whole, start, end, text});
  }
  d->analysed = false;
  d->publish = true;
  if (const json* v = Path(params, {"textDocument", "version"});
      v && v->is_number_integer())
    d->version = v->get<int64_t>();
  for (const Edit& e : edits) {
    if (e.whole) {
      d->text = TextDocument(std::move(*e.text));
      continue;
    }
    size_t b = d->text.Offset(e.start, enc_);
    size_t end = d->text.Offset(e.end, enc_);
    if (end < b) std::swap(b, end);
    d->text.Replace(b, end, *e.text);
  }
  return "";
}

std::string Server::Close(json& params) {
  std::string why;
  Document* d = Opened(params, why);
  if (!d) return "";  // closing what is not open needs nothing
  const std::string uri = params["textDocument"]["uri"];
  closed_bytes_ += d->text.text().size();
  docs_.erase(uri);
  Out({{"jsonrpc", "2.0"},
       {"method", "textDocument/publishDiagnostics"},
       {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
  return "";
}

std::string Server::Configure(json& params) {
  const json* settings = Path(params, {"settings"});
  const Settings before = settings_;
  std::string why = ApplySettings(settings ? *settings : kNull, settings_);
  const bool knowledge = !settings_.SameKnowledge(before);
  if (knowledge) Reconfigure();
  if (settings_.rules != before.rules || knowledge) {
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
  if (refresh_tokens_ && knowledge && !inactive_regions_)
    Out({{"jsonrpc", "2.0"},
         {"id", "nestmark-" + std::to_string(next_id_++)},
         {"method", "workspace/semanticTokens/refresh"}});
  return why;
}

void Server::Reconfigure() {
  known_ = Configuration();
  told_.clear();
  // With nothing given, nothing is answered, as without a configuration;
  // a compile_commands.json found is a configuration, whatever its lines.
  std::vector<std::string> faults = Know(settings_, root_, known_);
  commands_.reset();
  if (const std::string p = CompileCommandsPath(settings_, root_); !p.empty()) {
    commands_ = std::make_unique<CompileCommands>();
    for (std::string& e : commands_->Read(p)) faults.push_back(std::move(e));
    known_.AddSource(commands_->path());
  }
  Tell(faults);
  for (auto& [uri, d] : docs_) Learn(uri, d);
}

void Server::Learn(const std::string& uri, Document& d) {
  d.own.reset();
  if (!commands_ || commands_->size() == 0) return;
  const std::string path = PathOfUri(uri);
  if (path.empty()) return;
  const CompileCommand* entry = commands_->Find(path);
  if (!entry) {
    // A header has none of its own, as a rule: said in the log alone.
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot);
    const bool header = ext == ".h" || ext == ".hh" || ext == ".hpp" ||
                        ext == ".hxx" || ext == ".inc";
    Tell({path + ": no entry in " + commands_->path()}, !header);
    return;
  }
  d.own = std::make_unique<Configuration>(&known_);
  Tell(AddCompileCommand(*d.own, *entry));
}

// Each fault where the user reads it, once; the rest of what is known
// holds.
void Server::Tell(const std::vector<std::string>& faults, bool show) {
  std::string text;
  for (const std::string& e : faults) {
    if (!told_.insert(e).second) continue;
    Say(e);
    text += (text.empty() ? "" : "\n") + e;
  }
  if (text.empty()) return;
  Out({{"jsonrpc", "2.0"},
       {"method", show ? "window/showMessage" : "window/logMessage"},
       {"params", {{"type", show ? 2 : 3}, {"message", text}}}});
}

Server::Reply Server::Tokens(Document& d, const std::string* previous) {
  const View v = ViewOf(d);
  std::vector<uint32_t> data;
  if (!inactive_regions_) data = InactiveTokens(v, 0, SIZE_MAX);
  const bool delta = previous && *previous == d.tokens_id;
  std::string id = std::to_string(next_tokens_id_++);
  json out = {{"resultId", id}};
  if (delta) {
    // One edit: what differs between the common head and tail.
    const std::vector<uint32_t>& old = d.tokens;
    size_t head = 0;
    while (head < old.size() && head < data.size() && old[head] == data[head])
      ++head;
    size_t tail = 0;
    while (tail < old.size() - head && tail < data.size() - head &&
           old[old.size() - 1 - tail] == data[data.size() - 1 - tail])
      ++tail;
    json edits = json::array();
    if (head + tail < old.size() || head + tail < data.size())
      edits.push_back(
          {{"start", head},
           {"deleteCount", old.size() - head - tail},
           {"data",
            std::vector<uint32_t>(data.begin() + static_cast<ptrdiff_t>(head),
                                  data.end() - static_cast<ptrdiff_t>(tail))}});
    out["edits"] = std::move(edits);
  } else {
    out["data"] = data;
  }
  d.tokens = std::move(data);
  d.tokens_id = std::move(id);
  return out;
}

void Server::Flush() {
  for (auto& [uri, d] : docs_) {
    if (!d.publish) continue;
    d.publish = false;
    const View v = ViewOf(d);
    json diags = ToJson(Diagnostics(v), uri);
    Out({{"jsonrpc", "2.0"},
         {"method", "textDocument/publishDiagnostics"},
         {"params",
          {{"uri", uri}, {"version", d.version}, {"diagnostics", diags}}}});
    if (inactive_regions_) {
      json regions = json::array();
      for (const Range& r : InactiveRegions(v)) regions.push_back(ToJson(r));
      Out({{"jsonrpc", "2.0"},
           {"method", "textDocument/inactiveRegions"},
           {"params",
            {{"textDocument", {{"uri", uri}, {"version", d.version}}},
             {"regions", std::move(regions)}}}});
    }
  }
}

}  // namespace nestmark::lsp

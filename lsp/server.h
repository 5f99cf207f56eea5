// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The language server's state and its answers: the lifecycle, the open
// documents with their analyses, and one handler per method. It sees
// message bodies and hands out messages to send; the framing is main's.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/compile_commands.h"
#include "engine/configuration.h"
#include "lsp/analysis.h"
#include "lsp/features.h"
#include "lsp/json_parse.h"
#include "lsp/settings.h"
#include "lsp/text_document.h"

namespace nestmark::lsp {

// Nesting deeper than this is refused before parsing.
inline constexpr int kMaxJsonDepth = 256;

class Server {
 public:
  // Takes each message's body, serialised.
  using Send = std::function<void(const std::string&)>;
  using Log = std::function<void(std::string_view)>;
  explicit Server(Send send, Log log = nullptr);
  ~Server();

  // The bodies read at once, in order: cancellations among them apply to
  // the requests before them too; diagnostics follow the last.
  // The bodies are used up.
  void Batch(std::vector<std::string>& bodies);
  // One body, then the diagnostics.
  void Receive(std::string_view body) {
    std::vector<std::string> one{std::string(body)};
    Batch(one);
  }
  // The framing failed: answered as a message that was no JSON.
  void Refuse(std::string_view why);
  // Publishes the diagnostics of every document changed since the last.
  void Flush();

  bool exited() const { return exited_; }
  // As the protocol says: 0 after shutdown, else 1.
  int exit_code() const { return shut_down_ ? 0 : 1; }
  size_t documents() const { return docs_.size(); }
  // Each open document's URI and text, for checks from outside.
  std::vector<std::pair<std::string_view, std::string_view>> OpenTexts() const;
  const Settings& settings() const { return settings_; }

 private:
  struct Document {
    TextDocument text;
    int64_t version = 0;
    Analysis analysis;
    bool analysed = false;
    bool publish = false;
    // Its own compile line's symbols over the settings'; null: none.
    std::unique_ptr<Configuration> own;
    // The last semantic tokens sent in full or as a delta, by their id.
    std::vector<uint32_t> tokens;
    std::string tokens_id;
  };
  // What went wrong with a request, as its error answer says.
  struct Failure {
    int code;
    std::string message;
  };
  // A result written as JSON text already.
  struct JsonText {
    std::string text;
  };
  using Reply = std::variant<json, JsonText, Failure>;
  class Fields;  // reads a message's fields, keeping the first fault
  // One method of the protocol: its name, the key that announces it in
  // initialize's capabilities (none: announced otherwise), and its handler:
  // one about a document gets its view, found from params' textDocument.
  struct Method {
    const char* name;
    const char* capability;
    Reply (*handle)(Server& s, json& params);
    Reply (*about)(Server& s, const View& v, Fields& f, const json& params);
  };
  // A notification's handler returns why it could not apply, or "".
  struct Notice {
    const char* name;
    std::string (Server::*handle)(json& params);
  };
  static const Method kMethods[];
  static const Notice kNotices[];

  void Handle(json& msg);
  Reply Request(const Method& m, json& params);
  Reply Initialize(json& params);
  std::string Open(json& params);
  std::string Change(json& params);
  std::string Close(json& params);
  std::string Configure(json& params);
  // Reads what the settings know afresh; its faults go to the client.
  void Reconfigure();
  // What the document at `uri` is analysed under: its entry in the
  // compile commands over the settings.
  void Learn(const std::string& uri, Document& d);
  // Shows the faults not told since the last Reconfigure (`show` false:
  // logs them alone).
  void Tell(const std::vector<std::string>& faults, bool show = true);
  // The semantic tokens of the whole document, as a delta from
  // `previous` when that is the id of the last ones sent.
  Reply Tokens(Document& d, const std::string* previous);
  // The document that params' textDocument names; null and `why` set when
  // there is none.
  Document* Opened(const json& params, std::string& why);
  const Analysis& Analysed(Document& d);
  View ViewOf(Document& d) {
    return {d.text, Analysed(d), enc_, settings_.marker_char};
  }
  void GiveBack();
  void Out(const json& msg);
  void Answer(const json& id, Reply reply);
  void Error(const json& id, int code, const std::string& message);
  void Say(std::string_view what) {
    if (log_) log_(what);
  }

  Send send_;
  Log log_;
  bool initialized_ = false, shut_down_ = false, exited_ = false;
  Encoding enc_ = Encoding::kUtf16;
  FoldingOptions folding_;
  bool refresh_hints_ = false;  // the client takes inlay hint refreshes
  bool hover_markdown_ = true;  // else plain text
  // The client takes textDocument/inactiveRegions (the inactive lines
  // then go there, not into the semantic tokens), and semantic token
  // refreshes.
  bool inactive_regions_ = false;
  bool refresh_tokens_ = false;
  Settings settings_;
  std::string root_;  // the workspace's folder; "": none
  Configuration known_;
  std::unique_ptr<CompileCommands> commands_;  // null: none found
  std::set<std::string> told_;
  int64_t next_tokens_id_ = 1;
  std::unique_ptr<Context> ctx_;
  JsonParser parser_;
  std::map<std::string, Document> docs_;
  std::set<std::string> cancelled_;  // request ids, as JSON text
  int64_t next_id_ = 1;
  size_t closed_bytes_ = 0;  // text of the documents closed since GiveBack
};

}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A client for the server's tests: messages in as JSON or raw bodies,
// everything the server sends kept in order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "lsp/server.h"

namespace nestmark::lsp::testing {

class Client {
 public:
  Client()
      : server([this](const std::string& m) { sent.push_back(json::parse(m)); }) {}

  // Sends the request and returns its response.
  json Call(const std::string& method, json params = json::object()) {
    const int id = next_id++;
    server.Receive(json{
        {"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}
                       .dump(-1, ' ', false, json::error_handler_t::replace));
    return Response(id);
  }
  json Result(const std::string& method, json params = json::object()) {
    json r = Call(method, std::move(params));
    EXPECT_TRUE(r.contains("result")) << r.dump();
    return r.value("result", json());
  }
  void Notify(const std::string& method, json params = json::object()) {
    server.Receive(
        json{{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}.dump(
            -1, ' ', false, json::error_handler_t::replace));
  }
  json Response(const json& id) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->contains("id") && (*it)["id"] == id && !it->contains("method"))
        return *it;
    return nullptr;
  }
  json Initialize(json capabilities = json::object(), json options = nullptr) {
    json p = {{"processId", nullptr}, {"capabilities", capabilities}};
    if (!options.is_null()) p["initializationOptions"] = options;
    json r = Result("initialize", p);
    Notify("initialized");
    return r;
  }
  static json Doc(const std::string& uri) { return {{"uri", uri}}; }
  void Open(const std::string& uri, const std::string& text) {
    Notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri},
                                      {"languageId", "c"},
                                      {"version", 1},
                                      {"text", text}}}});
  }
  // The last diagnostics published for `uri`, null when none were.
  json Published(const std::string& uri) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (it->value("method", "") == "textDocument/publishDiagnostics" &&
          (*it)["params"]["uri"] == uri)
        return (*it)["params"]["diagnostics"];
    return nullptr;
  }
  json Folds(const std::string& uri) {
    return Result("textDocument/foldingRange", {{"textDocument", Doc(uri)}});
  }
  json At(const std::string& method, const std::string& uri, int line,
          int character) {
    return Result(method,
                  {{"textDocument", Doc(uri)},
                   {"position", {{"line", line}, {"character", character}}}});
  }

  std::vector<json> sent;
  Server server;
  int next_id = 1;
};

}  // namespace nestmark::lsp::testing

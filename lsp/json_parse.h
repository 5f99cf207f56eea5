// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Message bodies parsed with simdjson and handed on as nlohmann values: an
// editor sends a whole document as one string, and simdjson takes it in at
// memory speed where a byte-by-byte lexer would dominate the first answer.
#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <string>

namespace nestmark::lsp {

class JsonParser {
 public:
  JsonParser();
  ~JsonParser();
  // Parses `body` (grown in place for the parser's padding) into `out`;
  // false when it is no JSON. Escaped surrogates that pair with none and
  // bytes that are no UTF-8 are read as U+FFFD.
  bool Parse(std::string& body, nlohmann::json& out);

 private:
  bool TryParse(std::string& body, nlohmann::json& out);
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace nestmark::lsp

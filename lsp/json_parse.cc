// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/json_parse.h"

#include <simdjson.h>

#include "lsp/framing.h"

namespace nestmark::lsp {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Bounded by the nesting check that every body passes first.
void Convert(element e, nlohmann::json& out) {
  switch (e.type()) {
    case element_type::ARRAY:
      out = nlohmann::json::array();
      {
        const simdjson::dom::array items = e.get_array().value_unsafe();
        for (element c : items) {
          out.push_back(nullptr);
          Convert(c, out.back());
        }
        break;
      }
    case element_type::OBJECT: {
      out = nlohmann::json::object();
      const simdjson::dom::object fields = e.get_object().value_unsafe();
      for (auto field : fields)
        Convert(field.value, out[std::string(field.key)]);
      break;
    }
    case element_type::INT64: out = e.get_int64().value_unsafe(); break;
    case element_type::UINT64: out = e.get_uint64().value_unsafe(); break;
    case element_type::DOUBLE: out = e.get_double().value_unsafe(); break;
    case element_type::STRING:
      out = std::string(e.get_string().value_unsafe());
      break;
    case element_type::BOOL: out = e.get_bool().value_unsafe(); break;
    case element_type::NULL_VALUE: out = nullptr; break;
  }
}

// A parser keeps buffers the size of its largest input: one this large is
// used once and let go.
constexpr size_t kKeptParserBytes = size_t{8} << 20;

}  // namespace

struct JsonParser::Impl {
  simdjson::dom::parser parser;
};

JsonParser::JsonParser() : impl_(std::make_unique<Impl>()) {}
JsonParser::~JsonParser() = default;

bool JsonParser::Parse(std::string& body, nlohmann::json& out) {
  static_assert(kBodySlack >= simdjson::SIMDJSON_PADDING);
  const size_t n = body.size();
  if (body.capacity() < n + simdjson::SIMDJSON_PADDING) {
    body.append(simdjson::SIMDJSON_PADDING, '\0');
    body.resize(n);
  }
  simdjson::dom::parser once;
  simdjson::dom::parser& p = n > kKeptParserBytes ? once : impl_->parser;
  element root;
  if (p.parse(body.data(), n, false).get(root) != simdjson::SUCCESS)
    return false;
  Convert(root, out);
  return true;
}

}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/json_parse.h"

#include <simdjson.h>

#include "lsp/framing.h"
#include "lsp/text_document.h"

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

int Hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; ++i) {
    const char c = p[i];
    const int d = c >= '0' && c <= '9'   ? c - '0'
                  : c >= 'a' && c <= 'f' ? c - 'a' + 10
                  : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                         : -1;
    if (d < 0) return -1;
    v = v * 16 + d;
  }
  return v;
}

// Writes \ufffd over every escaped surrogate that is not half of a pair,
// in place (both are six bytes), as browsers decode them; returns whether
// there was one.
bool MendLoneSurrogates(std::string& body) {
  const size_t n = body.size();
  bool mended = false;
  bool in_string = false;
  for (size_t i = 0; i < n; ++i) {
    const char c = body[i];
    if (c == '"') {
      in_string = !in_string;
    } else if (in_string && c == '\\' && i + 1 < n) {
      if (body[i + 1] != 'u' || i + 6 > n) {
        ++i;  // a two-byte escape
        continue;
      }
      const int u = Hex4(&body[i + 2]);
      if (u >= 0xd800 && u <= 0xdbff && i + 12 <= n && body[i + 6] == '\\' &&
          body[i + 7] == 'u') {
        const int low = Hex4(&body[i + 8]);
        if (low >= 0xdc00 && low <= 0xdfff) {
          i += 11;  // a pair
          continue;
        }
      }
      if (u >= 0xd800 && u <= 0xdfff) {
        body.replace(i + 2, 4, "fffd");
        mended = true;
      }
      i += 5;
    }
  }
  return mended;
}

// Puts U+FFFD in place of every byte that starts no UTF-8 character, as
// browsers decode them; returns whether there was one.
bool MendUtf8(std::string& body) {
  const char* p = body.data();
  const char* end = p + body.size();
  const char* bad = p;
  int units;
  while (bad < end && (static_cast<unsigned char>(*bad) < 0x80 ||
                       CharBytes(bad, end, &units) > 1))
    bad += CharBytes(bad, end, &units);
  if (bad == end) return false;
  std::string out(p, bad);
  out.reserve(body.size() + body.size() / 8 + kBodySlack);
  for (const char* q = bad; q < end;) {
    const size_t len = CharBytes(q, end, &units);
    if (len == 1 && static_cast<unsigned char>(*q) >= 0x80) {
      out += "\xef\xbf\xbd";
    } else {
      out.append(q, len);
    }
    q += len;
  }
  body.swap(out);
  return true;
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

bool JsonParser::TryParse(std::string& body, nlohmann::json& out) {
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

bool JsonParser::Parse(std::string& body, nlohmann::json& out) {
  if (TryParse(body, out)) return true;
  // A lone surrogate or a byte that is no UTF-8 costs its character, not
  // the message; the text is looked at again only when the parse failed.
  const bool surrogates = MendLoneSurrogates(body);
  const bool bytes = MendUtf8(body);
  return (surrogates || bytes) && TryParse(body, out);
}

}  // namespace nestmark::lsp

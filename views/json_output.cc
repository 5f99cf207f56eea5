// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/json_output.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

namespace nestmark {

namespace {

using json = nlohmann::ordered_json;

// The settings the structure was described with, by their descriptions.
json Settings(const ProcessOptions& o) {
  json j = json::object();
  for (const ListingSetting& d : kListingSettings) {
    if (d.json_key.empty()) continue;
    const int v = d.get(o);
    json& at = j[std::string(d.json_key)];
    switch (d.kind) {
      case SettingKind::kChoice: at = std::string(d.Choice(v)); break;
      case SettingKind::kFlag: at = v != 0; break;
      case SettingKind::kByte:
      case SettingKind::kNumber: at = v; break;
    }
  }
  return j;
}

// The branch a block or conditional began in; null outside conditionals.
json Branch(int32_t conditional, int32_t ordinal) {
  if (conditional < 0) return nullptr;
  return {{"conditional", conditional}, {"ordinal", ordinal}};
}

json Position(int64_t line, int64_t column) {
  return {{"line", line}, {"column", column}};
}

json Head(std::string_view path, const ProcessOptions& options) {
  json j;
  j["version"] = kJsonVersion;
  j["path"] = std::string(path);
  j["settings"] = Settings(options);
  return j;
}

// Paths and messages are bytes: what is no UTF-8 shows as U+FFFD.
std::string Line(const json& j) {
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace

std::string JsonLine(std::string_view path, const ProcessOptions& options,
                     const StructureRecorder& rec,
                     const std::vector<Finding>& findings,
                     std::string_view error) {
  json j = Head(path, options);
  j["lines"] = rec.line_pieces.size();
  json blocks = json::array();
  for (const StructureBlock& b : rec.blocks) {
    blocks.push_back(
        {{"open", Position(b.open_line, b.open_column)},
         {"close", b.closed_line ? Position(b.closed_line, b.closed_column)
                                 : json(nullptr)},
         {"depth", b.depth},
         {"parent", b.parent < 0 ? json(nullptr) : json(b.parent)},
         {"branch", Branch(b.conditional, b.branch)}});
  }
  j["blocks"] = std::move(blocks);
  json conditionals = json::array();
  for (const StructureConditional& c : rec.conditionals) {
    conditionals.push_back({{"lines", c.lines},
                            {"closed", c.merged},
                            {"branch", Branch(c.conditional, c.branch)}});
  }
  j["conditionals"] = std::move(conditionals);
  json found = json::array();
  for (const Finding& f : findings) {
    found.push_back({{"line", f.line},
                     {"column", f.column ? json(f.column) : json(nullptr)},
                     {"kind", std::string(Id(f.kind))},
                     {"message", f.text},
                     {"related_line",
                      f.related_line ? json(f.related_line) : json(nullptr)}});
  }
  j["findings"] = std::move(found);
  j["error"] = error.empty() ? json(nullptr) : json(std::string(error));
  return Line(j);
}

std::string JsonErrorLine(std::string_view path, const ProcessOptions& options,
                          std::string_view error) {
  json j = Head(path, options);
  j["lines"] = nullptr;
  j["blocks"] = json::array();
  j["conditionals"] = json::array();
  j["findings"] = json::array();
  j["error"] = std::string(error);
  return Line(j);
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The listing's settings as data: one description of each, from which every
// front end makes its way to set it (nestmark-cli's options, the language
// server's settings and their usage text, the window's controls) and every
// view its account of it (the JSON's "settings", the page's settings line).
// Each default is ProcessOptions', written once there.
#pragma once

#include <array>
#include <string_view>

#include "engine/context.h"

namespace nestmark {

struct ListingSetting {
  enum class Kind : unsigned char {
    kByte,    // one byte: the option FLAG takes it, FLAG-code its code
    kNumber,  // a whole number from lo to hi
    kFlag,    // on or off
    kChoice,  // one of two names, for the values 0 and 1
  };
  Kind kind;
  std::string_view flag;      // nestmark-cli's long option, without "--"
  std::string_view noun;      // what messages about a refused value call it
  std::string_view lsp_key;   // the language server's setting, or ""
  std::string_view lsp_help;  // its usage text, before the default
  std::string_view json_key;  // in the JSON's "settings", or ""
  // On the page's settings line, or "": a byte's name, a number's unit (an
  // s is added when it is not 1), what a flag that is on says.
  std::string_view page_label;
  int lo = 0, hi = 1;  // the values a number or a byte's code may take
  std::array<std::string_view, 2> choices{};
  int (*get)(const ProcessOptions&);
  void (*set)(ProcessOptions&, int);

  int Default() const { return get(ProcessOptions{}); }
  // The name of a choice's value.
  std::string_view Choice(int value) const { return choices[value != 0]; }
};

using SettingKind = ListingSetting::Kind;

// In the order the JSON's "settings" and the page's line give them. Fields:
// kind, flag, noun, lsp_key, lsp_help, json_key, page_label, lo, hi,
// choices, get, set.
// clang-format off
inline constexpr std::array<ListingSetting, 7> kListingSettings{{
    {SettingKind::kChoice, "view-rules", "", "rules", "", "rules", "", 0, 1,
     {"listing", "c"},
     [](const ProcessOptions& o) { return static_cast<int>(o.StructureRules); },
     [](ProcessOptions& o, int v) {
       o.StructureRules = static_cast<Rules>(v);
     }},
    {SettingKind::kByte, "marker", "marker", "markerChar",
     "the marker character", "marker_code", "marker", 1, 255, {},
     [](const ProcessOptions& o) { return static_cast<int>(o.MarkerChar); },
     [](ProcessOptions& o, int v) {
       o.MarkerChar = static_cast<unsigned char>(v);
     }},
    {SettingKind::kNumber, "spaces", "spaces", "", "", "spaces", "space", 0,
     100, {}, [](const ProcessOptions& o) { return o.SpaceCount; },
     [](ProcessOptions& o, int v) { o.SpaceCount = v; }},
    {SettingKind::kFlag, "keep-indent", "", "", "", "keep_indent",
     "indentation kept", 0, 1, {},
     [](const ProcessOptions& o) { return static_cast<int>(o.KeepIndent); },
     [](ProcessOptions& o, int v) { o.KeepIndent = v != 0; }},
    {SettingKind::kChoice, "line-ends", "", "", "", "", "", 0, 1,
     {"crlf", "lf"},
     [](const ProcessOptions& o) { return static_cast<int>(o.LineEnds); },
     [](ProcessOptions& o, int v) {
       o.LineEnds = static_cast<ProcessOptions::LineEnd>(v);
     }},
    {SettingKind::kChoice, "rules", "", "", "", "", "", 0, 1,
     {"listing", "c"},
     [](const ProcessOptions& o) { return static_cast<int>(o.ListingRules); },
     [](ProcessOptions& o, int v) { o.ListingRules = static_cast<Rules>(v); }},
    {SettingKind::kFlag, "line-number", "", "", "", "", "", 0, 1, {},
     [](const ProcessOptions& o) { return static_cast<int>(o.LineNumbers); },
     [](ProcessOptions& o, int v) { o.LineNumbers = v != 0; }},
}};
// clang-format on

// The setting named `flag` on the command line (a byte's FLAG-code
// included), or nullptr.
inline const ListingSetting* FindSetting(std::string_view flag,
                                         bool* by_code = nullptr) {
  for (const ListingSetting& s : kListingSettings) {
    bool code = s.kind == SettingKind::kByte &&
                flag.size() == s.flag.size() + 5 &&
                flag.substr(0, s.flag.size()) == s.flag &&
                flag.substr(s.flag.size()) == "-code";
    if (flag == s.flag || code) {
      if (by_code) *by_code = code;
      return &s;
    }
  }
  return nullptr;
}

// The setting the language server reads under `key`, or nullptr.
inline const ListingSetting* FindLspSetting(std::string_view key) {
  for (const ListingSetting& s : kListingSettings)
    if (!s.lsp_key.empty() && s.lsp_key == key) return &s;
  return nullptr;
}

}  // namespace nestmark

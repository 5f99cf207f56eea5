// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/settings.h"

#include <optional>

#include "engine/settings.h"

namespace nestmark::lsp {

namespace {

// A choice by its name; a byte as one character or its code.
std::optional<int> SettingValue(const ListingSetting& d,
                                const nlohmann::json& v) {
  switch (d.kind) {
    case SettingKind::kChoice:
      for (int i = 0; i < 2; ++i)
        if (v == std::string(d.choices[i])) return i;
      return std::nullopt;
    case SettingKind::kByte:
      if (v.is_string() && v.get_ref<const std::string&>().size() == 1 &&
          v.get_ref<const std::string&>()[0] != '\0')
        return static_cast<unsigned char>(v.get_ref<const std::string&>()[0]);
      [[fallthrough]];
    case SettingKind::kNumber:
      if (v.is_number_integer() && v >= d.lo && v <= d.hi) return v.get<int>();
      return std::nullopt;
    case SettingKind::kFlag:
      if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
      return std::nullopt;
  }
  return std::nullopt;
}

// Why a value was refused: what the setting takes, the default first.
std::string SettingRefusal(const ListingSetting& d) {
  const std::string key(d.lsp_key);
  switch (d.kind) {
    case SettingKind::kChoice: {
      const int first = d.Default();
      return key + ": \"" + std::string(d.Choice(first)) + "\" or \"" +
             std::string(d.Choice(!first)) + "\"";
    }
    case SettingKind::kByte:
      return key + ": one character, or its code from " + std::to_string(d.lo) +
             " to " + std::to_string(d.hi);
    case SettingKind::kNumber:
      return key + ": " + std::to_string(d.lo) + " to " + std::to_string(d.hi);
    case SettingKind::kFlag: return key + ": true or false";
  }
  return key;
}

}  // namespace

std::string SettingsUsage() {
  std::string text;
  auto line = [&](std::string_view key, const std::string& what) {
    text += "  " + std::string(key);
    text.append(key.size() < 17 ? 17 - key.size() : 1, ' ');
    text += what + "\n";
  };
  for (const ListingSetting& d : kListingSettings) {
    if (d.lsp_key.empty()) continue;
    const int v = d.Default();
    const std::string help(d.lsp_help);
    switch (d.kind) {
      case SettingKind::kChoice:
        line(d.lsp_key, std::string(1, '"').append(d.Choice(v)) +
                            "\" (default) or \"" + std::string(d.Choice(!v)) +
                            "\"");
        break;
      case SettingKind::kByte:
        line(d.lsp_key, help + " (default \"" +
                            std::string(1, static_cast<char>(v)) +
                            "\"), or its code");
        break;
      case SettingKind::kNumber:
        line(d.lsp_key, help + " (default " + std::to_string(v) + ")");
        break;
      case SettingKind::kFlag:
        line(d.lsp_key, help + (v ? " (default true)" : " (default false)"));
        break;
    }
  }
  line("inlayHints", "true to show the markers at line starts (default false)");
  line("defines", "[\"NAME\", \"NAME=VALUE\", ...] known defined, as -D");
  line("undefines", "[\"NAME\", ...] known undefined, as -U");
  line("definesFrom", "a header of #define and #undef lines");
  line("kconfig", "a Linux .config");
  line("compileCommands", "compile_commands.json or its folder (default:");
  line("", "the workspace's, in its root or its build/)");
  return text;
}

std::string ApplySettings(const nlohmann::json& j, Settings& s) {
  if (!j.is_object()) return j.is_null() ? "" : "settings: not an object";
  const nlohmann::json& o =
      j.contains("nestmark") && j["nestmark"].is_object() ? j["nestmark"] : j;
  std::string errors;
  auto refuse = [&](const std::string& why) {
    errors += (errors.empty() ? "" : "; ") + why;
  };
  // The listing's settings the server reads, by their descriptions.
  ProcessOptions listing;
  listing.StructureRules = s.rules;
  listing.MarkerChar = s.marker_char;
  for (const ListingSetting& d : kListingSettings) {
    if (d.lsp_key.empty()) continue;
    auto it = o.find(std::string(d.lsp_key));
    if (it == o.end()) continue;
    if (std::optional<int> v = SettingValue(d, *it)) {
      d.set(listing, *v);
    } else {
      refuse(SettingRefusal(d));
    }
  }
  s.rules = listing.StructureRules;
  s.marker_char = listing.MarkerChar;
  if (auto it = o.find("inlayHints"); it != o.end()) {
    if (it->is_boolean()) {
      s.inlay_hints = it->get<bool>();
    } else {
      refuse("inlayHints: true or false");
    }
  }
  // A list of names; a key given null empties it.
  for (auto [key, list] : {std::pair{"defines", &s.defines},
                           std::pair{"undefines", &s.undefines}}) {
    auto it = o.find(key);
    if (it == o.end()) continue;
    std::vector<std::string> names;
    bool ok = it->is_array() || it->is_null();
    if (it->is_array()) {
      for (const nlohmann::json& n : *it) {
        if (n.is_string() && !n.get_ref<const std::string&>().empty()) {
          names.push_back(n.get<std::string>());
        } else {
          ok = false;
        }
      }
    }
    if (ok) {
      *list = std::move(names);
    } else {
      refuse(std::string(key) + ": a list of strings");
    }
  }
  for (auto [key, path] : {std::pair{"definesFrom", &s.defines_from},
                           std::pair{"kconfig", &s.kconfig},
                           std::pair{"compileCommands", &s.compile_commands}}) {
    auto it = o.find(key);
    if (it == o.end()) continue;
    if (it->is_string()) {
      *path = it->get<std::string>();
    } else if (it->is_null()) {
      path->clear();
    } else {
      refuse(std::string(key) + ": a path");
    }
  }
  return errors;
}

}  // namespace nestmark::lsp

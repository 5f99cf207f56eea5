// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The server's settings, from initializationOptions and
// workspace/didChangeConfiguration, under a "nestmark" key or bare.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/context.h"

namespace nestmark::lsp {

// The listing's settings among them are those of engine/settings.h that
// have a key there, with ProcessOptions' defaults.
struct Settings {
  Rules rules = ProcessOptions{}.StructureRules;
  unsigned char marker_char = ProcessOptions{}.MarkerChar;
  bool inlay_hints = false;
};

// Takes what `j` names into `s`; returns "" or why a value was refused
// (the others still apply).
std::string ApplySettings(const nlohmann::json& j, Settings& s);

// The settings' lines of the usage text, each with its default.
std::string SettingsUsage();

}  // namespace nestmark::lsp

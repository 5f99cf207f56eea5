// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The server's settings, from initializationOptions and
// workspace/didChangeConfiguration, under a "nestmark" key or bare.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/context.h"

namespace nestmark::lsp {

struct Settings {
  Rules rules = Rules::kC;
  unsigned char marker_char = ':';
  bool inlay_hints = false;
};

// Takes what `j` names into `s`; returns "" or why a value was refused
// (the others still apply).
std::string ApplySettings(const nlohmann::json& j, Settings& s);

}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The server's settings, from initializationOptions and
// workspace/didChangeConfiguration, under a "nestmark" key or bare.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/context.h"

namespace nestmark::lsp {

// The listing's settings among them are those of engine/settings.h that
// have a key there, with ProcessOptions' defaults.
struct Settings {
  Rules rules = ProcessOptions{}.StructureRules;
  unsigned char marker_char = ProcessOptions{}.MarkerChar;
  bool inlay_hints = false;
  // What the build is known to define, as nestmark-cli's -D, -U,
  // --defines-from, --kconfig and --compile-commands name it. Paths as
  // the client gave them; "" for none.
  std::vector<std::string> defines;  // "NAME" or "NAME=VALUE"
  std::vector<std::string> undefines;
  std::string defines_from, kconfig, compile_commands;

  // Whether `o` knows the same symbols from the same sources.
  bool SameKnowledge(const Settings& o) const {
    return defines == o.defines && undefines == o.undefines &&
           defines_from == o.defines_from && kconfig == o.kconfig &&
           compile_commands == o.compile_commands;
  }
};

// Takes what `j` names into `s`; returns "" or why a value was refused
// (the others still apply).
std::string ApplySettings(const nlohmann::json& j, Settings& s);

// The settings' lines of the usage text, each with its default.
std::string SettingsUsage();

}  // namespace nestmark::lsp

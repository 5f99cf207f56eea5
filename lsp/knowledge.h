// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What the server knows of the build: the settings' symbols and files,
// read relative to the workspace's root, and where the workspace keeps its
// compile_commands.json.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "engine/configuration.h"
#include "lsp/settings.h"

namespace nestmark::lsp {

// The path of a file: URI, percent escapes decoded; "" for any other.
std::string PathOfUri(std::string_view uri);

// The workspace's root folder from initialize's params: rootUri, else the
// first workspace folder, else rootPath; "" when none is a local folder.
std::string WorkspaceRoot(const nlohmann::json& params);

// `path` as it is read: a relative one under `root`.
std::string UnderRoot(const std::string& path, const std::string& root);

// Adds what the settings give to `out`: the .config, the defines header,
// then -D and -U over them; each fault as "PATH:LINE: reason", "PATH:
// reason" or "-D ARG: reason", with the rest kept.
std::vector<std::string> Know(const Settings& s, const std::string& root,
                              Configuration& out);

// The compile_commands.json to read: the setting's (a file, or a folder
// holding one), else the root's, else the one in the root's build/, as
// clangd looks; "" when there is none.
std::string CompileCommandsPath(const Settings& s, const std::string& root);

}  // namespace nestmark::lsp

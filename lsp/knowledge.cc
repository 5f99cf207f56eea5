// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "lsp/knowledge.h"

#include <sys/stat.h>

namespace nestmark::lsp {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsFile(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsFolder(const std::string& p) {
  struct stat st;
  return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string PathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.substr(0, kScheme.size()) != kScheme) return "";
  uri.remove_prefix(kScheme.size());
  // file://host/path: only the local host is this machine's.
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return "";
  const std::string_view host = uri.substr(0, slash);
  if (!host.empty() && host != "localhost") return "";
  uri.remove_prefix(slash);
  std::string out;
  for (size_t i = 0; i < uri.size(); ++i) {
    if (uri[i] == '%' && i + 2 < uri.size() && HexDigit(uri[i + 1]) >= 0 &&
        HexDigit(uri[i + 2]) >= 0) {
      const char c =
          static_cast<char>(HexDigit(uri[i + 1]) * 16 + HexDigit(uri[i + 2]));
      if (c == '\0') return "";  // no path holds one
      out += c;
      i += 2;
    } else {
      out += uri[i];
    }
  }
  return out;
}

std::string WorkspaceRoot(const nlohmann::json& params) {
  if (!params.is_object()) return "";
  auto str = [&](const nlohmann::json& j, const char* key) -> std::string {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : "";
  };
  if (std::string p = PathOfUri(str(params, "rootUri")); !p.empty()) return p;
  if (auto f = params.find("workspaceFolders"); f != params.end() &&
                                                f->is_array() && !f->empty() &&
                                                f->front().is_object())
    if (std::string p = PathOfUri(str(f->front(), "uri")); !p.empty()) return p;
  return str(params, "rootPath");
}

std::string UnderRoot(const std::string& path, const std::string& root) {
  if (path.empty() || path[0] == '/' || root.empty()) return path;
  return root + (root.back() == '/' ? "" : "/") + path;
}

std::vector<std::string> Know(const Settings& s, const std::string& root,
                              Configuration& out) {
  std::vector<std::string> errors;
  auto keep = [&](std::vector<std::string> e) {
    errors.insert(errors.end(), e.begin(), e.end());
  };
  // The files first: what is named one by one overrides them, as a
  // compiler's -D overrides a header.
  if (!s.kconfig.empty()) keep(AddKconfigFile(out, UnderRoot(s.kconfig, root)));
  if (!s.defines_from.empty())
    keep(AddDefinesFile(out, UnderRoot(s.defines_from, root)));
  for (const std::string& d : s.defines) keep(AddDefineOption(out, d));
  for (const std::string& u : s.undefines) keep(AddUndefineOption(out, u));
  return errors;
}

std::string CompileCommandsPath(const Settings& s, const std::string& root) {
  constexpr const char* kName = "compile_commands.json";
  if (!s.compile_commands.empty()) {
    const std::string p = UnderRoot(s.compile_commands, root);
    // A folder names the file in it; a path to nothing is still the
    // one to read, so that its fault is told.
    return IsFolder(p) ? p + "/" + kName : p;
  }
  if (root.empty()) return "";
  const std::string base = root + (root.back() == '/' ? "" : "/");
  for (const std::string& p : {base + kName, base + "build/" + kName})
    if (IsFile(p)) return p;
  return "";
}

}  // namespace nestmark::lsp

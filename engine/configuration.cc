// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/configuration.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/c_ident.h"

namespace nestmark {

namespace {

using c_detail::IsIdent;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' ||
                        s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

std::string At(std::string_view path, size_t line, std::string_view reason) {
  std::string s(path);
  s += ':';
  s += std::to_string(line);
  s += ": ";
  s += reason;
  return s;
}

// Comments out of a #define's value, blanks at its ends trimmed.
std::string WithoutComments(std::string_view v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    const char c = v[i];
    if (c == '"' || c == '\'') {
      size_t j = i + 1;
      while (j < v.size() && v[j] != c) j += v[j] == '\\' ? 2 : 1;
      j = std::min(j + 1, v.size());
      out.append(v.substr(i, j - i));
      i = j - 1;
    } else if (c == '/' && i + 1 < v.size() && v[i + 1] == '/') {
      break;
    } else if (c == '/' && i + 1 < v.size() && v[i + 1] == '*') {
      const size_t close = v.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      out += ' ';
      i = close + 1;
    } else {
      out += c;
    }
  }
  return std::string(Trim(out));
}

std::vector<std::string> ReadAll(const std::string& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {path + ": " + std::strerror(errno)};
  std::ostringstream s;
  s << in.rdbuf();
  if (in.bad()) return {path + ": " + std::strerror(errno)};
  text = std::move(s).str();
  return {};
}

}  // namespace

bool IsMacroName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!IsIdent(c)) return false;
  return true;
}

namespace {

// For the filter alone, which a generated header asks a hundred thousand
// times: the length and the first and last eight bytes.
uint64_t NameHash(std::string_view name) {
  const size_t n = name.size();
  uint64_t a = 0, b = 0;
  if (n >= 8) {
    memcpy(&a, name.data(), 8);
    memcpy(&b, name.data() + n - 8, 8);
  } else {
    memcpy(&a, name.data(), n);
  }
  uint64_t h = (a * 0xff51afd7ed558ccdULL) ^ ((b + n) * 0xc4ceb9fe1a85ec53ULL);
  return h ^ (h >> 31);
}

}  // namespace

Configuration::Symbol& Configuration::Slot(std::string_view name) {
  if (filter_.empty()) filter_.assign(kFilterWords, 0);
  const uint64_t h = NameHash(name) % (kFilterWords * 64);
  filter_[h / 64] |= uint64_t{1} << (h % 64);
  return symbols_[std::string(name)];
}

void Configuration::Define(std::string_view name, std::string_view value,
                           std::string_view origin) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kDefined;
  s.value = value;
  s.origin = origin;
}

void Configuration::DefineFunction(std::string_view name,
                                   std::string_view origin) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kFunction;
  s.value.clear();
  s.origin = origin;
}

void Configuration::Undefine(std::string_view name, std::string_view origin) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kUndefined;
  s.value.clear();
  s.origin = origin;
}

void Configuration::Forget(std::string_view name) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kUnknown;
  s.value.clear();
  s.origin.clear();
}


void Configuration::ClearLayer() {
  if (symbols_.empty()) return;
  symbols_.clear();
  std::fill(filter_.begin(), filter_.end(), 0);
}

bool Configuration::MayKnow(std::string_view name) const {
  const uint64_t h = NameHash(name) % (kFilterWords * 64);
  for (const Configuration* c = this; c; c = c->base_)
    if (!c->filter_.empty() && ((c->filter_[h / 64] >> (h % 64)) & 1)) return true;
  return false;
}

const Configuration::Symbol* Configuration::Find(std::string_view name) const {
  for (const Configuration* c = this; c; c = c->base_) {
    if (!c->symbols_.empty()) {
      auto it = c->symbols_.find(std::string(name));
      if (it != c->symbols_.end()) {
        if (it->second.state == Symbol::State::kUnknown) return nullptr;
        return &it->second;
      }
    }
  }
  return nullptr;
}

std::vector<std::string> AddDefineOption(Configuration& c,
                                         std::string_view arg) {
  const size_t eq = arg.find('=');
  std::string_view name = arg.substr(0, eq);
  const std::string origin = "-D " + std::string(arg);
  // -D 'F(x)=...' defines a function-like macro.
  if (const size_t paren = name.find('('); paren != std::string_view::npos) {
    if (!IsMacroName(name.substr(0, paren)) || name.back() != ')')
      return {"-D " + std::string(arg) + ": not a macro name"};
    c.DefineFunction(name.substr(0, paren), origin);
    c.AddSource(origin);
    return {};
  }
  if (!IsMacroName(name)) return {"-D " + std::string(arg) + ": not a macro name"};
  c.Define(name, eq == std::string_view::npos ? "1" : arg.substr(eq + 1),
           origin);
  c.AddSource(origin);
  return {};
}

std::vector<std::string> AddUndefineOption(Configuration& c,
                                           std::string_view arg) {
  if (!IsMacroName(arg)) return {"-U " + std::string(arg) + ": not a macro name"};
  c.Undefine(arg, "-U " + std::string(arg));
  c.AddSource("-U " + std::string(arg));
  return {};
}

std::vector<std::string> AddDefinesText(Configuration& c,
                                        std::string_view path,
                                        std::string_view text) {
  std::vector<std::string> errors;
  size_t number = 0, pos = 0;
  while (pos < text.size()) {
    // A logical line: backslash-newline joins the next.
    std::string line;
    const size_t first = number + 1;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view piece = text.substr(pos, nl - pos);
      if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
      pos = nl + 1;
      ++number;
      if (!piece.empty() && piece.back() == '\\') {
        line.append(piece.substr(0, piece.size() - 1));
        continue;
      }
      line.append(piece);
      break;
    }
    std::string_view s = Trim(line);
    if (s.empty() || s[0] != '#') continue;
    s = Trim(s.substr(1));
    const bool define = s.starts_with("define") &&
                        (s.size() == 6 || s[6] == ' ' || s[6] == '\t');
    const bool undef = s.starts_with("undef") &&
                       (s.size() == 5 || s[5] == ' ' || s[5] == '\t');
    if (!define && !undef) continue;  // a guard, an #include: not knowledge
    s = Trim(s.substr(define ? 6 : 5));
    size_t n = 0;
    while (n < s.size() && IsIdent(s[n])) ++n;
    const std::string_view name = s.substr(0, n);
    if (!IsMacroName(name)) {
      errors.push_back(At(path, first, define ? "#define without a macro name"
                                              : "#undef without a macro name"));
      continue;
    }
    const std::string origin(path);
    if (undef) {
      c.Undefine(name, origin);
    } else if (n < s.size() && s[n] == '(') {
      c.DefineFunction(name, origin);
    } else {
      c.Define(name, WithoutComments(s.substr(n)), origin);
    }
  }
  c.AddSource(std::string(path));
  return errors;
}

std::vector<std::string> AddKconfigText(Configuration& c,
                                        std::string_view path,
                                        std::string_view text) {
  std::vector<std::string> errors;
  const std::string origin(path);
  size_t number = 0, pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    const std::string_view s = Trim(text.substr(pos, nl - pos));
    pos = nl + 1;
    ++number;
    if (s.empty()) continue;
    if (s[0] == '#') {
      // "# CONFIG_X is not set"; any other comment is passed by.
      std::string_view r = Trim(s.substr(1));
      constexpr std::string_view kNotSet = " is not set";
      if (r.starts_with("CONFIG_") && r.ends_with(kNotSet)) {
        const std::string_view name = r.substr(0, r.size() - kNotSet.size());
        if (IsMacroName(name)) {
          c.Undefine(name, origin);
          c.Undefine(std::string(name) + "_MODULE", origin);
        } else {
          errors.push_back(At(path, number, "not a symbol: " + std::string(name)));
        }
      }
      continue;
    }
    const size_t eq = s.find('=');
    const std::string_view name = s.substr(0, eq);
    if (eq == std::string_view::npos || !IsMacroName(name)) {
      errors.push_back(At(path, number, "not NAME=VALUE or a comment"));
      continue;
    }
    const std::string_view value = s.substr(eq + 1);
    const std::string module = std::string(name) + "_MODULE";
    if (value == "y") {
      c.Define(name, "1", origin);
      c.Undefine(module, origin);
    } else if (value == "m") {
      c.Undefine(name, origin);
      c.Define(module, "1", origin);
    } else if (value == "n") {
      c.Undefine(name, origin);
      c.Undefine(module, origin);
    } else if (value.size() >= 2 && value.front() == '"' &&
               value.back() == '"') {
      c.Define(name, value, origin);
      c.Undefine(module, origin);
    } else if (!value.empty() &&
               (IsIdent(value[0]) || value[0] == '-') &&
               std::all_of(value.begin() + 1, value.end(), IsIdent)) {
      // A number: decimal, or hex with its 0x.
      c.Define(name, value, origin);
      c.Undefine(module, origin);
    } else {
      errors.push_back(At(path, number, "not a value: " + std::string(value)));
    }
  }
  c.set_kconfig(true);
  c.AddSource(origin);
  return errors;
}

std::vector<std::string> AddDefinesFile(Configuration& c,
                                        const std::string& path) {
  std::string text;
  if (auto e = ReadAll(path, text); !e.empty()) return e;
  return AddDefinesText(c, path, text);
}

std::vector<std::string> AddKconfigFile(Configuration& c,
                                        const std::string& path) {
  std::string text;
  if (auto e = ReadAll(path, text); !e.empty()) return e;
  return AddKconfigText(c, path, text);
}

}  // namespace nestmark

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

// Holds what is known of macros, defined, function-like, undefined or forgotten, and fills it from
// -D and -U options, #define text and kernel .config text. Each Configuration is a layer over an
// optional base: Find walks from the newest layer down and stops at the first entry for the name.
// A layer keeps its entries in a list, with an open-addressing hash index and a bit filter that
// spares most lookups. Changes may also be queued with Defer, and Apply replays them in order, so
// lookups call CatchUp before reading.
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
      // A backslash at the end can carry j past the text, so the end is clamped; a literal left
      // open is copied to the end. Copying literals whole keeps a "//" inside a string from being
      // cut.
      j = std::min(j + 1, v.size());
      out.append(v.substr(i, j - i));
      i = j - 1;
    } else if (c == '/' && i + 1 < v.size() && v[i + 1] == '/') {
      break;
    } else if (c == '/' && i + 1 < v.size() && v[i + 1] == '*') {
      const size_t close = v.find("*/", i + 2);
      if (close == std::string_view::npos) break;
      out += ' ';
      // One short of the end of the comment, as the loop adds the last step.
      i = close + 1;
    } else {
      out += c;
    }
  }
  return std::string(Trim(out));
}

// An empty result means success, and `text` is set only then.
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

// The first character may not be a digit, and an empty name is refused, so callers can pass
// whatever stood before a "=" or "(".
bool IsMacroName(std::string_view name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (char c : name)
    if (!IsIdent(c)) return false;
  return true;
}

namespace {

size_t LookupHash(std::string_view name) {
  return std::hash<std::string_view>{}(name);
}

// A name's bit in the filter, from the same hash as its place in the table.
uint32_t FilterBit(size_t hash, size_t bits) {
  return static_cast<uint32_t>((hash >> 16) % bits);
}

}  // namespace

const Configuration::Symbol* Configuration::FindHere(std::string_view name,
                                                     size_t hash) const {
  if (index_.empty()) return nullptr;
  // The index size is a power of two, 64 and then doubled, so the mask picks a slot without a
  // division.
  const size_t mask = index_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const uint32_t at = index_[i];
    // Slots hold the entry number plus one, leaving 0 for empty. An empty slot ends the search,
    // and there is one to find because Slot keeps the index at most half full.
    if (at == 0) return nullptr;
    const Entry& e = entries_[at - 1];
    if (e.hash == hash && e.name == name) return &e.symbol;
  }
}

// The name must not be indexed yet and a slot must be free, or the probe would not end. The slot
// is remembered in the entry so that ClearLayer can empty it without probing.
void Configuration::Index(size_t entry, size_t hash) {
  const size_t mask = index_.size() - 1;
  size_t i = hash & mask;
  while (index_[i] != 0) i = (i + 1) & mask;
  index_[i] = static_cast<uint32_t>(entry + 1);
  entries_[entry].slot = i;
}

// Finds the entry for a name or makes one. An existing entry comes back with its old contents, so
// callers set state, value and origin themselves.
Configuration::Symbol& Configuration::Slot(std::string_view name) {
  if (filter_.empty()) filter_.assign(kFilterWords, 0);
  const size_t hash = LookupHash(name);
  const uint32_t h = FilterBit(hash, kFilterWords * 64);
  // Set before anything else, so that no entry exists without its bit; Find and MayKnowNow trust a
  // clear bit to mean the name is absent.
  filter_[h / 64] |= uint64_t{1} << (h % 64);
  if (const Symbol* s = FindHere(name, hash)) return const_cast<Symbol&>(*s);
  // At most half full: grown and indexed again.
  if (2 * (used_ + 1) > index_.size()) {
    index_.assign(std::max<size_t>(64, index_.size() * 2), 0);
    for (size_t k = 0; k < used_; ++k) Index(k, entries_[k].hash);
  }
  // ClearLayer leaves old entries in place past used_, to be reused here. That is why each field
  // is reset below.
  if (used_ == entries_.size()) entries_.emplace_back();
  Entry& e = entries_[used_];
  e.name.assign(name);
  e.hash = hash;
  e.bit = h;
  e.symbol.state = Symbol::State::kUnknown;
  e.symbol.value.clear();
  e.symbol.origin.clear();
  Index(used_, hash);
  ++used_;
  return e.symbol;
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

// Records that the name is known to have no definition, which makes it 0 in a condition. Forget,
// in contrast, leaves it open.
void Configuration::Undefine(std::string_view name, std::string_view origin) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kUndefined;
  s.value.clear();
  s.origin = origin;
}

// Keeps an entry in the unknown state and does not remove it: Find stops there and answers null,
// where with no entry it would go on to a base layer and find the old value.
void Configuration::Forget(std::string_view name) {
  Symbol& s = Slot(name);
  s.state = Symbol::State::kUnknown;
  s.value.clear();
  s.origin.clear();
}

void Configuration::Defer(Deferred what, std::string_view name,
                          std::string_view value) {
  auto length = [&](size_t n) {
    const auto u = static_cast<uint32_t>(n);
    log_.append(reinterpret_cast<const char*>(&u), sizeof u);
  };
  // A record is one byte of kind, then the name and the value, each after its 32-bit length.
  // Deferring "AB" with the value "1" takes 1 + 4 + 2 + 4 + 1 = 12 bytes.
  log_ += static_cast<char>(what);
  length(name.size());
  log_.append(name);
  length(value.size());
  log_.append(value);
  // Learnt now and then all the same, so that a header of many thousand
  // lines is not held whole.
  if (++deferred_ >= kDeferredAtMost) Apply();
}

void Configuration::Apply() {
  // Applied in turn, with nothing below asking the log again.
  while (applied_ < log_.size()) {
    const char* p = log_.data() + applied_;
    const auto what = static_cast<Deferred>(*p++);
    uint32_t n = 0, v = 0;
    // Copied out because records are packed and the lengths may lie at any address.
    memcpy(&n, p, sizeof n);
    p += sizeof n;
    const std::string_view name(p, n);
    p += n;
    memcpy(&v, p, sizeof v);
    p += sizeof v;
    const std::string_view value(p, v);
    // Moved on before the record is acted on. The name and value still point into log_, so it is
    // cleared after the loop and nothing may append to it meanwhile.
    applied_ = static_cast<size_t>(p + v - log_.data());
    // At the limit no new definitions are learnt. A name that may already be known, here or in a
    // base, is forgotten instead, since its old value no longer holds. MayKnowNow is used because
    // MayKnow would turn back to the log.
    if (used_ >= limit_) {
      if (MayKnowNow(name)) Forget(name);
      continue;
    }
    switch (what) {
      case Deferred::kDefine: Define(name, value, ""); break;
      case Deferred::kFunction: DefineFunction(name, ""); break;
      case Deferred::kUndefine: Undefine(name, ""); break;
      case Deferred::kForget: Forget(name); break;
    }
  }
  log_.clear();
  applied_ = 0;
  deferred_ = 0;
}

// Empties this layer alone and leaves base_ as it is. Changes still in the log are dropped, not
// applied.
void Configuration::ClearLayer() {
  sources_.clear();
  log_.clear();
  applied_ = 0;
  deferred_ = 0;
  if (used_ == 0) return;
  // A file's few names are cleared one by one: the tables are large.
  if (used_ * 16 < index_.size()) {
    for (size_t k = 0; k < used_; ++k) index_[entries_[k].slot] = 0;
  } else {
    std::fill(index_.begin(), index_.end(), 0);
  }
  if (used_ * 16 < filter_.size()) {
    // Clears a whole word, other names' bits included, which is right because all names of the
    // layer go together.
    for (size_t k = 0; k < used_; ++k) filter_[entries_[k].bit / 64] = 0;
  } else {
    std::fill(filter_.begin(), filter_.end(), 0);
  }
  // Last, as the loops above run over the entries up to used_.
  used_ = 0;
}

// False is certain; true may be a chance match of two names on one filter bit, or a name that was
// forgotten.
bool Configuration::MayKnow(std::string_view name) const {
  CatchUp();
  return MayKnowNow(name);
}

bool Configuration::MayKnowNow(std::string_view name) const {
  const uint32_t h = FilterBit(LookupHash(name), kFilterWords * 64);
  // A layer's filter is empty until its first Slot call, hence the test before indexing it.
  for (const Configuration* c = this; c; c = c->base_)
    if (!c->filter_.empty() && ((c->filter_[h / 64] >> (h % 64)) & 1)) return true;
  return false;
}

const Configuration::Symbol* Configuration::Find(std::string_view name) const {
  CatchUp();
  // Hashed once for all layers, as they share the same hash and filter size.
  const size_t hash = LookupHash(name);
  const uint32_t h = FilterBit(hash, kFilterWords * 64);
  for (const Configuration* c = this; c; c = c->base_) {
    // The filter first: most names asked about are known nowhere.
    if (c->used_ == 0 || !((c->filter_[h / 64] >> (h % 64)) & 1)) continue;
    if (const Symbol* s = c->FindHere(name, hash))
      return s->state == Symbol::State::kUnknown ? nullptr : s;
  }
  return nullptr;
}

std::vector<std::string> AddDefineOption(Configuration& c,
                                         std::string_view arg) {
  // Split at the first "=", so X=a=b gives the value "a=b". X alone gives 1, while X= gives an
  // empty value.
  const size_t eq = arg.find('=');
  std::string_view name = arg.substr(0, eq);
  const std::string origin = "-D " + std::string(arg);
  // -D 'F(x)=...' defines a function-like macro.
  if (const size_t paren = name.find('('); paren != std::string_view::npos) {
    if (!IsMacroName(name.substr(0, paren)) || name.back() != ')')
      return {"-D " + std::string(arg) + ": not a macro name"};
    // The body is not kept: a call of the macro evaluates to unknown whatever it says.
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
  // Checked before anything changes, so a bad option leaves the Configuration and its sources
  // alone.
  if (!IsMacroName(arg)) return {"-U " + std::string(arg) + ": not a macro name"};
  c.Undefine(arg, "-U " + std::string(arg));
  c.AddSource("-U " + std::string(arg));
  return {};
}

// Conditionals are not followed: each #define or #undef is taken in turn, and the last one for a
// name holds. A bad line is reported and skipped, and the good ones around it still count.
std::vector<std::string> AddDefinesText(Configuration& c,
                                        std::string_view path,
                                        std::string_view text) {
  std::vector<std::string> errors;
  size_t number = 0, pos = 0;
  while (pos < text.size()) {
    // A logical line: backslash-newline joins the next.
    std::string line;
    // Errors give the line the directive starts on, not the last one joined to it.
    const size_t first = number + 1;
    while (pos < text.size()) {
      size_t nl = text.find('\n', pos);
      if (nl == std::string_view::npos) nl = text.size();
      std::string_view piece = text.substr(pos, nl - pos);
      // Taken off before looking for the backslash, so that continued lines work with CRLF endings
      // too.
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
    // A blank or the end must follow, so "#defined" is not taken for a #define. A bare "#define"
    // passes here and is reported below for its missing name.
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
      // For "CONFIG_X is not set" the name is what remains once the ending is cut. CONFIG_X_MODULE
      // is undefined with it, so that both IS_BUILTIN and IS_MODULE have a definite answer.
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
    // With no "=" the name is the whole line, so the missing sign has to be tested for by itself.
    if (eq == std::string_view::npos || !IsMacroName(name)) {
      errors.push_back(At(path, number, "not NAME=VALUE or a comment"));
      continue;
    }
    const std::string_view value = s.substr(eq + 1);
    const std::string module = std::string(name) + "_MODULE";
    if (value == "y") {
      c.Define(name, "1", origin);
      // Each accepted value sets both the symbol and its _MODULE partner, so nothing stays behind
      // from an earlier source that set the other one.
      c.Undefine(module, origin);
    } else if (value == "m") {
      // A symbol set to m has no definition under its own name, so `defined(CONFIG_X)` is false
      // and the 1 sits on CONFIG_X_MODULE.
      c.Undefine(name, origin);
      c.Define(module, "1", origin);
    } else if (value == "n") {
      c.Undefine(name, origin);
      c.Undefine(module, origin);
    } else if (value.size() >= 2 && value.front() == '"' &&
               value.back() == '"') {
      // The quotes are kept as part of the value. Lex does not read strings, so a condition that
      // uses the symbol as a number finds it unknown, while `defined` still works.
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
  // From here on, conditions treat IS_ENABLED and its kin as built-in tests. This is set even when
  // some lines were in error.
  c.set_kconfig(true);
  c.AddSource(origin);
  return errors;
}

std::vector<std::string> AddDefinesFile(Configuration& c,
                                        const std::string& path) {
  std::string text;
  // When the file cannot be read, the error is returned with the Configuration unchanged and no
  // source added.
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

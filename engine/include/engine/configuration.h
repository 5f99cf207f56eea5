// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What a build is known to define: symbols from -D and -U, a header of
// #define lines, a Linux .config, and a file's own #define lines. A symbol
// not given is unknown, never taken as undefined.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nestmark {

class Configuration {
 public:
  struct Symbol {
    enum class State : unsigned char {
      kDefined,      // object-like, with `value`
      kFunction,     // function-like: its calls cannot be read
      kUndefined,
      kUnknown,      // a define or undef under a condition not known
    } state = State::kUnknown;
    std::string value;
    std::string origin;  // where it was learnt, as the user named it
  };

  Configuration() = default;
  // A layer over `base` (which must outlive it): a file's own lines.
  explicit Configuration(const Configuration* base) : base_(base) {}

  void Define(std::string_view name, std::string_view value,
              std::string_view origin);
  void DefineFunction(std::string_view name, std::string_view origin);
  void Undefine(std::string_view name, std::string_view origin);
  void Forget(std::string_view name);  // known no longer: unknown
  // Whether anything may be known of `name` here or below: false is
  // certain, and costs a hash and a bit.
  bool MayKnow(std::string_view name) const;
  size_t layer_size() const { return symbols_.size(); }
  // nullptr: nothing is known of the name here or below.
  const Symbol* Find(std::string_view name) const;
  bool empty() const {
    return symbols_.empty() && !kconfig_ && (!base_ || base_->empty());
  }
  // Whether IS_ENABLED, IS_BUILTIN, IS_MODULE and IS_REACHABLE are read as
  // the kernel's <linux/kconfig.h> defines them.
  bool kconfig() const { return kconfig_ || (base_ && base_->kconfig()); }
  void set_kconfig(bool on) { kconfig_ = on; }
  // The sources of knowledge, in the order given: "-D X", "FILE".
  const std::vector<std::string>& sources() const { return sources_; }
  void AddSource(std::string s) { sources_.push_back(std::move(s)); }
  // Whether any source of knowledge was given, here or below.
  bool given() const {
    return !sources_.empty() || (base_ && base_->given());
  }
  void ClearLayer();

 private:
  Symbol& Slot(std::string_view name);
  const Configuration* base_ = nullptr;
  std::unordered_map<std::string, Symbol> symbols_;
  // A bit for each name's hash that symbols_ holds: 65,536 bits.
  static constexpr size_t kFilterWords = 1024;
  std::vector<uint64_t> filter_;
  std::vector<std::string> sources_;
  bool kconfig_ = false;
};

// Each reader adds what it can and returns its errors, as "PATH:LINE:
// reason" (or "OPTION: reason"); a bad line is left out, the rest kept.
// "NAME" or "NAME=VALUE" of a -D (NAME alone means 1), "NAME" of a -U.
std::vector<std::string> AddDefineOption(Configuration& c,
                                         std::string_view arg);
std::vector<std::string> AddUndefineOption(Configuration& c,
                                           std::string_view arg);
// A header's #define and #undef lines (other lines are passed by).
std::vector<std::string> AddDefinesText(Configuration& c,
                                        std::string_view path,
                                        std::string_view text);
// A Linux-style .config: CONFIG_X=y, =m, =n, a number or a string, and
// "# CONFIG_X is not set".
std::vector<std::string> AddKconfigText(Configuration& c,
                                        std::string_view path,
                                        std::string_view text);
// The same from files; an unreadable one gives "PATH: reason".
std::vector<std::string> AddDefinesFile(Configuration& c,
                                        const std::string& path);
std::vector<std::string> AddKconfigFile(Configuration& c,
                                        const std::string& path);

// Whether `name` is a C identifier.
bool IsMacroName(std::string_view name);

}  // namespace nestmark

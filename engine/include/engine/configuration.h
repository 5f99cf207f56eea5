// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// What a build is known to define: symbols from -D and -U, a header of
// #define lines, a Linux .config, and a file's own #define lines. A symbol
// not given is unknown, never taken as undefined.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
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
  size_t layer_size() const {
    CatchUp();
    return used_;
  }
  // nullptr: nothing is known of the name here or below.
  const Symbol* Find(std::string_view name) const;
  bool empty() const {
    return used_ == 0 && log_.empty() && !kconfig_ &&
           (!base_ || base_->empty());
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
  // A file's own lines, many thousand in a generated header and most never
  // asked about: written down as they come, learnt when a name is next
  // asked about. Past `limit` names a layer learns no more, and a name it
  // may know is then forgotten, not kept wrong.
  enum class Deferred : unsigned char { kDefine, kFunction, kUndefine, kForget };
  void Defer(Deferred what, std::string_view name, std::string_view value = {});
  void set_limit(size_t limit) { limit_ = limit; }
  // This layer's symbols and sources forgotten, what they held kept for the next file
  // (a file's own lines come and go by the million).
  void ClearLayer();
  // The layer below, for a layer kept from one source to the next.
  void set_base(const Configuration* base) { base_ = base; }

 private:
  Symbol& Slot(std::string_view name);
  // What Defer wrote down, learnt.
  void CatchUp() const {
    if (applied_ < log_.size()) const_cast<Configuration*>(this)->Apply();
  }
  void Apply();
  bool MayKnowNow(std::string_view name) const;
  // The entry of `name` in this layer, or nullptr.
  const Symbol* FindHere(std::string_view name, size_t hash) const;
  void Index(size_t entry, size_t hash);
  struct Entry {
    std::string name;
    size_t hash = 0;
    size_t slot = 0;    // its place in index_
    uint32_t bit = 0;   // its bit in filter_
    Symbol symbol;
  };
  const Configuration* base_ = nullptr;
  // The first used_ entries are this layer's; a deque, so that a Symbol
  // stays where Find found it while more are added.
  std::deque<Entry> entries_;
  size_t used_ = 0;
  // Open addressing over entries_: 0 empty, else the entry's index + 1.
  std::vector<uint32_t> index_;
  // Deferred lines: what, then the name's and the value's lengths and bytes.
  std::string log_;
  size_t applied_ = 0;
  size_t deferred_ = 0;  // lines in log_
  static constexpr size_t kDeferredAtMost = 4096;
  size_t limit_ = SIZE_MAX;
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

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The findings of a run as one SARIF 2.1.0 log, the form code-scanning
// services read: a rule for every kind, and for each finding its rule,
// level, message, place (relative to %SRCROOT%), related place and a
// fingerprint that does not change when lines move elsewhere in the file.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/diagnostics.h"

namespace nestmark {

// What a log says of one kind of finding.
struct SarifRule {
  std::string_view id;           // "unclosed-block"
  std::string_view description;  // one line
  std::string_view help;         // what it means and what to do
  std::string_view level;        // "error", "warning" or "note"
};

// A URI reference for `path`, each byte outside the unreserved characters
// and '/' percent-encoded.
std::string UriPath(std::string_view path);

// Results past this number are left out, with a notification: the limit of
// results in a run that GitHub's code scanning takes.
inline constexpr size_t kSarifMaxResults = 25000;

class SarifLog {
 public:
  // `root` is the absolute folder that %SRCROOT% stands for, `cwd` the
  // folder relative paths are read from.
  SarifLog(std::string root, std::string cwd, std::string_view version,
           std::span<const SarifRule> rules);

  // The findings of the source `path`; `lines` holds the text of each
  // finding's lines (for its columns and fingerprint) where it is known,
  // `note` the message at a finding's related line.
  void Add(std::string_view path, const std::vector<Finding>& findings,
           const std::map<int64_t, std::string>& lines,
           const std::function<std::string_view(const Finding&)>& note);

  // The whole log, ending in a newline. `failed` marks a run in which a
  // source could not be read.
  std::string Text(bool failed) const;

 private:
  std::string root_, cwd_;
  std::string version_;
  std::vector<SarifRule> rules_;
  std::string results_;  // the results so far, each one JSON object
  size_t count_ = 0;
  size_t left_out_ = 0;
};

}  // namespace nestmark

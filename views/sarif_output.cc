// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/sarif_output.h"

#include <nlohmann/json.hpp>

#include "engine/compile_commands.h"
#include "engine/finding_kinds.h"
#include "text/columns.h"

namespace nestmark {

namespace {

using Json = nlohmann::ordered_json;

// The column of byte `byte_column` (from 1) in code points, from 1: a byte
// that is no UTF-8 counts as one, and so does each byte past the end.
int64_t CodePointColumn(std::string_view line, int64_t byte_column) {
  // The column must be at least 1, since 0 would wrap to a huge offset; Add checks a finding's
  // column, and FirstNonBlank gives no less. For "é{" and byte column 3, the two bytes before the
  // brace are one code point, so the result is 2.
  const size_t stop = static_cast<size_t>(byte_column - 1);
  const char* b = line.data();
  const char* e = b + line.size();
  if (stop <= line.size())
    return ColumnOf(b, b + stop, e, ColumnUnit::kCodePoint) + 1;
  // Column 7 of a 4-byte ASCII line gives 4 + 1 + 2 = 7.
  return ColumnOf(b, e, e, ColumnUnit::kCodePoint) + 1 +
         static_cast<int64_t>(stop - line.size());
}

// A byte column from 1, as CodePointColumn takes it; a line of blanks alone gives 1.
int64_t FirstNonBlank(std::string_view line) {
  const size_t i = line.find_first_not_of(" \t\f\v");
  return i == std::string_view::npos ? 1 : static_cast<int64_t>(i) + 1;
}

// The line without its blanks: what stays of it when it is re-indented.
std::string Squeezed(std::string_view line) {
  // Dropping the CR as well keeps a fingerprint the same when line endings change.
  std::string out;
  for (char c : line)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\f' && c != '\v')
      out.push_back(c);
  return out;
}

// Passing one call's result as `h` to the next hashes the pieces as if they were joined. A change
// to either constant changes every fingerprint.
uint64_t Fnv1a(std::string_view bytes, uint64_t h = 1469598103934665603ull) {
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Digits are filled in from the right, so leading zeros stay and the length is always 16.
std::string Hex(uint64_t v) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s(16, '0');
  for (int i = 15; i >= 0; --i, v >>= 4)
    s[static_cast<size_t>(i)] = kDigits[v & 15];
  return s;
}

// A message as SARIF readers like it: a sentence that ends with a period.
std::string Sentence(std::string_view text) {
  std::string s(text);
  if (!s.empty() && s.back() != '.') s.push_back('.');
  return s;
}

}  // namespace

// Works byte by byte, so "é" in UTF-8 becomes %C3%A9, and a '%' already in the path becomes %25.
std::string UriPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                       c == '_' || c == '~' || c == '/';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

// The rules are copied but their string_views are not, so the text they point to must outlive the
// log.
SarifLog::SarifLog(std::string root, std::string cwd, std::string_view version,
                   std::span<const SarifRule> rules)
    : root_(AbsoluteNormal(root, "/")),
      cwd_(std::move(cwd)),
      version_(version),
      rules_(rules.begin(), rules.end()) {}

void SarifLog::Add(
    std::string_view path, const std::vector<Finding>& findings,
    const std::map<int64_t, std::string>& lines,
    const std::function<std::string_view(const Finding&)>& note) {
  const std::string absolute = AbsoluteNormal(path, cwd_);
  Json artifact;
  // The added slash keeps a root of /src from matching /src2/a.c. A root of "/" is handled apart,
  // because "//" would not match the paths under it.
  if (root_ == "/" || absolute.rfind(root_ + "/", 0) == 0) {
    artifact["uri"] =
        UriPath(absolute.substr(root_ == "/" ? 1 : root_.size() + 1));
    // Must be the same key that Text writes under originalUriBaseIds, or readers cannot resolve
    // the relative path.
    artifact["uriBaseId"] = "SRCROOT";
  } else {
    artifact["uri"] = "file://" + UriPath(absolute);
  }
  auto text_of = [&](int64_t line) -> const std::string* {
    const auto it = lines.find(line);
    return it == lines.end() ? nullptr : &it->second;
  };
  // Starts empty on every call, so all findings of a source belong in one Add; split over two,
  // equal ones would get the same number.
  std::map<std::string, int> seen;  // fingerprints so far in this source
  for (const Finding& f : findings) {
    // The count runs over all sources of the log; past the limit, findings are only counted, for
    // the notification in Text.
    if (count_ >= kSarifMaxResults) {
      ++left_out_;
      continue;
    }
    // The index found is written as ruleIndex, so Text has to list the rules in this same order.
    size_t rule = 0;
    while (rule < rules_.size() && rules_[rule].id != Id(f.kind)) ++rule;
    if (rule == rules_.size()) continue;  // no kind without its rule
    const std::string* text = text_of(f.line);
    Json region;
    region["startLine"] = f.line;
    if (f.column > 0)
      region["startColumn"] =
          text ? CodePointColumn(*text, f.column) : f.column;
    Json location;
    location["physicalLocation"]["artifactLocation"] = artifact;
    location["physicalLocation"]["region"] = region;
    Json result;
    result["ruleId"] = rules_[rule].id;
    result["ruleIndex"] = rule;
    result["level"] = rules_[rule].level;
    result["message"]["text"] = Sentence(f.text);
    result["locations"] = Json::array({location});
    // The kind and the texts of the lines, blanks aside, and which of the
    // same it is in the file: the same when other lines move.
    const std::string* related =
        f.related_line > 0 ? text_of(f.related_line) : nullptr;
    // The NUL between parts keeps their borders in the hash, and needs its explicit length because
    // a plain "\0" would read as empty. Where the line's text is not known, its number is hashed
    // instead, and the fingerprint then follows the line.
    uint64_t h = Fnv1a(Id(f.kind));
    h = Fnv1a(std::string_view("\0", 1), h);
    h = Fnv1a(text ? Squeezed(*text) : std::to_string(f.line), h);
    h = Fnv1a(std::string_view("\0", 1), h);
    if (related) h = Fnv1a(Squeezed(*related), h);
    // Two findings of one kind on lines with equal text share this key and end in ":1" and ":2".
    const std::string key = Hex(h);
    result["partialFingerprints"]["nestmarkStructure/v1"] =
        key + ":" + std::to_string(++seen[key]);
    if (f.related_line > 0 && f.related_line != f.line) {
      Json where;
      where["id"] = 1;
      where["physicalLocation"]["artifactLocation"] = artifact;
      Json r;
      r["startLine"] = f.related_line;
      // Points past the indentation: a tab before a brace gives column 2.
      if (related)
        r["startColumn"] = CodePointColumn(*related, FirstNonBlank(*related));
      where["physicalLocation"]["region"] = r;
      where["message"]["text"] = Sentence(note(f));
      result["relatedLocations"] = Json::array({where});
    }
    // results_ holds objects joined by commas, without the array's brackets, which Text adds.
    if (!results_.empty()) results_.append(",\n");
    results_.append(result.dump(-1, ' ', true, Json::error_handler_t::replace));
    ++count_;
  }
}

std::string SarifLog::Text(bool failed) const {
  Json driver;
  driver["name"] = "nestmark-cli";
  driver["fullName"] = "nestmark-cli (Nestmark)";
  driver["version"] = version_;
  // Its manual.
  driver["informationUri"] = "man:nestmark-cli(1)";
  Json rules = Json::array();
  for (const SarifRule& r : rules_) {
    Json rule;
    rule["id"] = r.id;
    std::string name;  // "unclosed-block" as "UnclosedBlock"
    bool upper = true;
    for (char c : r.id) {
      if (c == '-') {
        upper = true;
        continue;
      }
      // A digit after a hyphen stays as it is and still uses up the capital.
      name.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32)
                                                   : c);
      upper = false;
    }
    rule["name"] = name;
    rule["shortDescription"]["text"] = Sentence(r.description);
    rule["fullDescription"]["text"] = Sentence(r.help);
    rule["help"]["text"] = Sentence(r.help);
    rule["defaultConfiguration"]["level"] = r.level;
    rules.push_back(rule);
  }
  driver["rules"] = rules;
  Json invocation;
  // Results left out over the limit do not make the run a failure; they only add the warning
  // below.
  invocation["executionSuccessful"] = !failed;
  if (left_out_ > 0) {
    Json n;
    n["level"] = "warning";
    n["message"]["text"] = std::to_string(left_out_) +
                           " further results were left out: a run holds at "
                           "most " +
                           std::to_string(kSarifMaxResults) + ".";
    invocation["toolExecutionNotifications"] = Json::array({n});
  }
  Json run;
  run["tool"]["driver"] = driver;
  run["invocations"] = Json::array({invocation});
  // The base has to end in a slash, or resolving a relative path against it would replace its last
  // folder.
  run["originalUriBaseIds"]["SRCROOT"]["uri"] =
      "file://" + UriPath(root_ == "/" ? "/" : root_ + "/");
  // Matches the unit CodePointColumn counts in.
  run["columnKind"] = "unicodeCodePoints";
  // The results are spliced in as they were made.
  run["results"] = Json::array();
  Json log;
  log["$schema"] = "https://json.schemastore.org/sarif-2.1.0.json";
  log["version"] = "2.1.0";
  log["runs"] = Json::array({run});
  std::string text = log.dump(1, ' ', true, Json::error_handler_t::replace);
  // This is how dump writes an empty array when it indents; with compact output there is no space
  // after the colon, and the results would be dropped. Text inside a JSON string cannot match,
  // because its quotes are escaped.
  const std::string empty = "\"results\": []";
  const size_t at = text.rfind(empty);
  if (at != std::string::npos && !results_.empty())
    text.replace(at, empty.size(), "\"results\": [\n" + results_ + "\n]");
  text.push_back('\n');
  return text;
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/json_output.h"

#include <nlohmann/json.hpp>

#include "engine/settings.h"

namespace nestmark {

namespace {

// The line is written straight into its text: no tree of values, whose
// memory would follow the blocks many times over, and whose destruction
// may allocate where no caller can catch it failing.
class JsonText {
 public:
  JsonText(std::string& out, bool& first, bool& value)
      : out_(out), first_(first), value_(value) {}
  void Key(std::string_view key) {
    Comma();
    out_ += '"';
    out_ += key;  // the schema's names: nothing to escape
    out_ += "\":";
    value_ = true;  // the value follows: no comma before it
  }
  void Number(int64_t n) {
    Comma();
    out_ += std::to_string(n);
  }
  void Bool(bool b) {
    Comma();
    out_ += b ? "true" : "false";
  }
  void Null() {
    Comma();
    out_ += "null";
  }
  // Paths and messages are bytes: what is no UTF-8 shows as U+FFFD, as the
  // JSON library shows it.
  void String(std::string_view s) {
    Comma();
    bool plain = true;
    for (unsigned char c : s)
      if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
        plain = false;
        break;
      }
    if (plain) {
      out_ += '"';
      out_ += s;
      out_ += '"';
      return;
    }
    // A string value holds no other value: its destruction frees, no more.
    const nlohmann::json text = std::string(s);
    out_ += text.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  void Open(char bracket) {
    Comma();
    out_ += bracket;
    first_ = true;
  }
  void Close(char bracket) {
    out_ += bracket;
    first_ = false;
  }

 private:
  void Comma() {
    if (value_) {
      value_ = false;
      return;
    }
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string& out_;
  bool& first_;  // nothing yet in the object or array open
  bool& value_;  // a key was just written
};

// A JsonText that keeps its state itself.
struct OwnJsonText {
  explicit OwnJsonText(std::string& out) : j(out, first, value) {}
  bool first = true;
  bool value = false;
  JsonText j;
};

void Head(JsonText& j, std::string_view path, const ProcessOptions& o,
          const std::vector<std::string>* configuration = nullptr) {
  j.Open('{');
  j.Key("version");
  j.Number(kJsonVersion);
  j.Key("path");
  j.String(path);
  // The settings the structure was described with, by their descriptions.
  j.Key("settings");
  j.Open('{');
  for (const ListingSetting& d : kListingSettings) {
    if (d.json_key.empty()) continue;
    const int v = d.get(o);
    j.Key(d.json_key);
    switch (d.kind) {
      case SettingKind::kChoice: j.String(d.Choice(v)); break;
      case SettingKind::kFlag: j.Bool(v != 0); break;
      case SettingKind::kByte:
      case SettingKind::kNumber: j.Number(v); break;
    }
  }
  if (configuration) {
    // The sources of the known symbols, as they were given.
    j.Key("configuration");
    j.Open('[');
    for (const std::string& source : *configuration) j.String(source);
    j.Close(']');
  }
  j.Close('}');
}

// The branch a block or conditional began in; null outside conditionals.
void Branch(JsonText& j, int32_t conditional, int32_t ordinal) {
  j.Key("branch");
  if (conditional < 0) return j.Null();
  j.Open('{');
  j.Key("conditional");
  j.Number(conditional);
  j.Key("ordinal");
  j.Number(ordinal);
  j.Close('}');
}

void Position(JsonText& j, int64_t line, int64_t column) {
  j.Open('{');
  j.Key("line");
  j.Number(line);
  j.Key("column");
  j.Number(column);
  j.Close('}');
}

void NumberOrNull(JsonText& j, int64_t n, bool is_null) {
  if (is_null) return j.Null();
  j.Number(n);
}

// A line goes to its sink in pieces of about this size.
constexpr size_t kFlushAt = 64 << 10;

}  // namespace

void JsonLineWriter::Begin(std::string_view path,
                           const ProcessOptions& options,
                           const JsonConfiguration* config) {
  config_ = config;
  text_.clear();
  first_ = true;
  after_key_ = false;
  JsonText j(text_, first_, after_key_);
  Head(j, path, options, config ? config->sources : nullptr);
  j.Key("blocks");
  j.Open('[');
}

void JsonLineWriter::Block(const StructureBlock& b) {
  JsonText j(text_, first_, after_key_);
  j.Open('{');
  j.Key("open");
  Position(j, b.open_line, b.open_column);
  j.Key("close");
  if (b.closed_line) {
    Position(j, b.closed_line, b.closed_column);
  } else {
    j.Null();
  }
  j.Key("depth");
  j.Number(b.depth);
  j.Key("parent");
  NumberOrNull(j, b.parent, b.parent < 0);
  Branch(j, b.conditional, b.branch);
  j.Close('}');
  if (text_.size() >= kFlushAt) Flush();
}

void JsonLineWriter::Flush() {
  sink_.Write(text_);
  text_.clear();
}

void JsonLineWriter::End(const StructureRecorder& rec,
                         const std::vector<Finding>& findings,
                         std::string_view error) {
  const JsonConfiguration* config = config_;
  JsonText j(text_, first_, after_key_);
  j.Close(']');
  // Known only once every block is written.
  j.Key("lines");
  j.Number(rec.SourceLines());
  j.Key("conditionals");
  j.Open('[');
  for (const StructureConditional& c : rec.conditionals) {
    j.Open('{');
    j.Key("lines");
    j.Open('[');
    for (int64_t line : c.lines) j.Number(line);
    j.Close(']');
    j.Key("closed");
    j.Bool(c.merged);
    Branch(j, c.conditional, c.branch);
    if (config) {
      // Each branch: compiled, ruled out, or not known.
      j.Key("active");
      j.Open('[');
      for (const BranchActivity a : c.activity) {
        if (a == BranchActivity::kUnknown)
          j.Null();
        else
          j.Bool(a == BranchActivity::kActive);
      }
      j.Close(']');
    }
    j.Close('}');
    if (text_.size() >= kFlushAt) Flush();
  }
  j.Close(']');
  if (config) {
    j.Key("inactive_lines");
    j.Open('[');
    for (const auto& [first, last] : *config->inactive_lines) {
      j.Open('[');
      j.Number(first);
      j.Number(last);
      j.Close(']');
    }
    j.Close(']');
  }
  j.Key("findings");
  j.Open('[');
  for (const Finding& f : findings) {
    j.Open('{');
    j.Key("line");
    j.Number(f.line);
    j.Key("column");
    NumberOrNull(j, f.column, f.column == 0);
    j.Key("kind");
    j.String(Id(f.kind));
    j.Key("message");
    j.String(f.text);
    j.Key("related_line");
    NumberOrNull(j, f.related_line, f.related_line == 0);
    j.Close('}');
    if (text_.size() >= kFlushAt) Flush();
  }
  j.Close(']');
  j.Key("error");
  if (error.empty()) {
    j.Null();
  } else {
    j.String(error);
  }
  j.Close('}');
  text_ += '\n';
  Flush();
}

namespace {

struct StringSink final : JsonSink {
  std::string text;
  void Write(std::string_view t) override { text += t; }
};

}  // namespace

std::string JsonLine(std::string_view path, const ProcessOptions& options,
                     const StructureRecorder& rec,
                     const std::vector<Finding>& findings,
                     std::string_view error,
                     const JsonConfiguration* config) {
  StringSink out;
  JsonLineWriter line(out);
  line.Begin(path, options, config);
  for (const StructureBlock& b : rec.blocks) line.Block(b);
  line.End(rec, findings, error);
  return std::move(out.text);
}

std::string JsonErrorLine(std::string_view path, const ProcessOptions& options,
                          std::string_view error) {
  std::string out;
  OwnJsonText own(out);
  JsonText& j = own.j;
  Head(j, path, options);
  j.Key("blocks");
  j.Open('[');
  j.Close(']');
  j.Key("lines");
  j.Null();
  j.Key("conditionals");
  j.Open('[');
  j.Close(']');
  j.Key("findings");
  j.Open('[');
  j.Close(']');
  j.Key("error");
  j.String(error);
  j.Close('}');
  out += '\n';
  return out;
}

}  // namespace nestmark

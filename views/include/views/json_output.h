// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The JSON output: one object per source on a line of its own (JSON Lines),
// made from the structure recorded in the listing's pass. The schema is in
// docs/json-output.md; kJsonVersion names it.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/context.h"
#include "engine/diagnostics.h"
#include "engine/structure.h"

namespace nestmark {

inline constexpr int kJsonVersion = 2;

// What a configuration of known symbols made of a source: where it came
// from and the lines it rules out, [first, last] each.
struct JsonConfiguration {
  const std::vector<std::string>* sources = nullptr;
  const std::vector<std::pair<int64_t, int64_t>>* inactive_lines = nullptr;
};

// Where a JSON line goes as it is made, its LF last.
class JsonSink {
 public:
  virtual ~JsonSink() = default;
  virtual void Write(std::string_view text) = 0;
  // What the line's maker holds besides the text not yet written.
  virtual void Holding(size_t) {}
};

// The line of one source, written to a sink as its structure is made: the
// head at Begin, each block as a recorder gives it up (a BlockSink), the
// rest at End. Text goes to the sink a few kilobytes at a time.
class JsonLineWriter final : public StructureRecorder::BlockSink {
 public:
  explicit JsonLineWriter(JsonSink& sink) : sink_(sink) {}
  // Starts a line; `config` as for JsonLine.
  void Begin(std::string_view path, const ProcessOptions& options,
             const JsonConfiguration* config = nullptr);
  void Block(const StructureBlock& b) override;
  void Holding(size_t bytes) override { sink_.Holding(bytes + text_.size()); }
  // After the recorder's EndFile: the rest of the line, LF included.
  void End(const StructureRecorder& rec, const std::vector<Finding>& findings,
           std::string_view error);

 private:
  void Flush();
  JsonSink& sink_;
  std::string text_;  // written, not yet handed to the sink
  // Where the text stands: nothing yet in the object or array open; a key
  // just written.
  bool first_ = true;
  bool after_key_ = false;
  const JsonConfiguration* config_ = nullptr;
};

// The line of one source listed, LF included. `error` says why the source
// was not (wholly) read; empty when it was. With `config`, each
// conditional tells its branches' activity, and the object the lines
// ruled out.
std::string JsonLine(std::string_view path, const ProcessOptions& options,
                     const StructureRecorder& rec,
                     const std::vector<Finding>& findings,
                     std::string_view error,
                     const JsonConfiguration* config = nullptr);

// The line of a source that could not be listed at all.
std::string JsonErrorLine(std::string_view path, const ProcessOptions& options,
                          std::string_view error);

}  // namespace nestmark

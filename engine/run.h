// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one run of the engine over a source: bytes in, events out.
#pragma once

#include "engine/context.h"
#include "engine/line_splitter.h"
#include "engine/source_reader.h"

namespace nestmark {

namespace run_detail {

// Hands the reader's lines to the splitter, with the line events around.
template <EventSink Sink>
struct Splitter {
  SplitState& st;
  const ProcessOptions& options;
  Sink& sink;
  void Line(const char* b, const char* e) {
    sink.LineStart(b);
    SplitLineInto(st, options, b, e, sink);
    sink.LineEnd(e);
  }
  void Lines(const BlockMasks& m, const char* stop) {
    SplitBlockInto(st, options, m, stop, sink);
  }
  void Dropped(const char* b, const char* e) { sink.Dropped(b, e); }
};

}  // namespace run_detail

template <ByteSource Source, EventSink Sink>
int Context::List(Source& src, std::string_view path, Sink& sink) {
  balance_ = 0;
  state_.Stakes.Reset();
  sink.BeginFile(path, *this);
  run_detail::Splitter<Sink> lines{state_, options_, sink};
  const int error = ReadLines(src, read_buffer_, masks_, balance_, lines);
  sink.EndFile();
  return error;
}

}  // namespace nestmark

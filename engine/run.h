// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The one run of the engine over a source: bytes in, events out, under the
// listing's rules, under C rules, or under both from one read.
#pragma once

#include <algorithm>

#include "engine/c_splitter.h"
#include "engine/context.h"
#include "engine/line_splitter.h"
#include "engine/source_reader.h"

namespace nestmark {

namespace run_detail {

// The listing's rules: lines to the splitter, blocks to the block walk.
template <EventSink Sink>
struct ListingWalk {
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

// C rules, line by line.
template <EventSink Sink>
struct CWalk {
  CScan& cs;
  SplitState& st;
  const ProcessOptions& options;
  Sink& sink;
  CByteMasks& masks;
  void Line(const char* b, const char* e) {
    sink.LineStart(b);
    SplitLineC(cs, st, options, b, e, sink);
    sink.LineEnd(e);
  }
  // The first event at or after a line's start is its first byte that is
  // no blank (or its LF).
  static const char* FirstNonBlank(const BlockMasks& m, const char* line) {
    const size_t from = static_cast<size_t>(line - m.base());
    const ChunkEvents* chunk = m.chunks() + from / 64;
    uint64_t bits = chunk->events & (~uint64_t{0} << (from % 64));
    while (bits == 0) bits = (++chunk)->events;
    return m.base() + 64 * static_cast<size_t>(chunk - m.chunks()) +
           __builtin_ctzll(bits);
  }

  // Performance-critical: the line ends and first bytes come from the
  // block's masks, one bit each, instead of a search per line.
  void Lines(const BlockMasks& m, const char* stop) {
    masks.Build(m.base(), stop);
    const ChunkEvents* chunk = m.chunks();
    const char* at = m.base();  // of the chunk
    uint64_t ends = chunk->line_end;
    for (const char* line = m.base(); line < stop;) {
      while (ends == 0) {
        ends = (++chunk)->line_end;
        at += 64;
      }
      const char* lf = at + __builtin_ctzll(ends);
      ends &= ends - 1;
      const char* e = lf > line && lf[-1] == '\r' ? lf - 1 : lf;
      sink.LineStart(line);
      SplitLineC(cs, st, options, line, e, sink, masks,
                 std::min(FirstNonBlank(m, line), e));
      sink.LineEnd(e);
      line = lf + 1;
    }
  }
  void Dropped(const char* b, const char* e) { sink.Dropped(b, e); }
};

// Two walks of one read.
template <class A, class B>
struct BothWalks {
  A& a;
  B& b;
  void Line(const char* begin, const char* end) {
    a.Line(begin, end);
    b.Line(begin, end);
  }
  void Lines(const BlockMasks& m, const char* stop) {
    a.Lines(m, stop);
    b.Lines(m, stop);
  }
  void Dropped(const char* begin, const char* end) {
    a.Dropped(begin, end);
    b.Dropped(begin, end);
  }
};

}  // namespace run_detail

template <class Walks>
int Context::Read(ByteSource auto& src, Walks& walks, int64_t& raw_balance) {
  return ReadLines(src, read_buffer_, masks_, raw_balance, walks);
}

template <ByteSource Source, EventSink Sink>
int Context::List(Source& src, std::string_view path, Sink& sink, Rules rules) {
  int error;
  if (rules == Rules::kC) {
    ListState& s = c_;
    s.balance_ = 0;
    s.split_.Stakes.Reset();
    s.c_.Reset();
    sink.BeginFile(path, s);
    run_detail::CWalk<Sink> walk{s.c_, s.split_, options_, sink, c_masks_};
    int64_t raw = 0;
    error = Read(src, walk, raw);
    s.balance_ = s.split_.Stakes.Active().Depth();
  } else {
    ListState& s = listing_;
    s.balance_ = 0;
    s.split_.Stakes.Reset();
    sink.BeginFile(path, s);
    run_detail::ListingWalk<Sink> walk{s.split_, options_, sink};
    error = Read(src, walk, s.balance_);
  }
  sink.EndFile();
  return error;
}

template <ByteSource Source, EventSink First, EventSink Second>
int Context::List(Source& src, std::string_view path, First& first,
                  Rules first_rules, Second& second, Rules second_rules) {
  if (first_rules == second_rules) {
    Fanout both(first, second);
    return List(src, path, both, first_rules);
  }
  // One stream under each set of rules, the listing's first.
  auto run = [&](auto& listing_sink, auto& c_sink) {
    using L = std::remove_reference_t<decltype(listing_sink)>;
    using C = std::remove_reference_t<decltype(c_sink)>;
    listing_.balance_ = 0;
    listing_.split_.Stakes.Reset();
    c_.balance_ = 0;
    c_.split_.Stakes.Reset();
    c_.c_.Reset();
    listing_sink.BeginFile(path, listing_);
    c_sink.BeginFile(path, c_);
    run_detail::ListingWalk<L> a{listing_.split_, options_, listing_sink};
    run_detail::CWalk<C> b{c_.c_, c_.split_, options_, c_sink, c_masks_};
    run_detail::BothWalks<decltype(a), decltype(b)> walks{a, b};
    const int error = Read(src, walks, listing_.balance_);
    c_.balance_ = c_.split_.Stakes.Active().Depth();
    listing_sink.EndFile();
    c_sink.EndFile();
    return error;
  };
  return first_rules == Rules::kListing ? run(first, second)
                                        : run(second, first);
}

}  // namespace nestmark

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
  int64_t number = 0;  // of the last line started
  void Line(const char* b, const char* e, int64_t at) {
    sink.LineStart(b, ++number, at);
    SplitLineInto(st, options, b, e, sink);
    sink.LineEnd(e);
  }
  void Lines(const BlockMasks& m, const char* stop, int64_t at) {
    SplitBlockInto(st, options, m, stop, sink, number, at);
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
  std::string& dropped;  // what a NUL cut off the line to come, in part
  int64_t number = 0;  // of the last line started
  void Line(const char* b, const char* e, int64_t at) {
    sink.LineStart(b, ++number, at);
    if (dropped.empty()) [[likely]] {
      SplitLineC(cs, st, options, b, e, sink);
    } else {
      // The line is listed up to its NUL, but lexed on past it: a comment
      // or literal that holds a NUL ends where it ends.
      std::string_view marker;
      if constexpr (kReadsMarkers<Sink>)
        marker = st.Stakes.FormatMarker(options.MarkerChar);
      c_detail::SplitLineCAt<Sink, ScanCBytes, c_detail::LinePart::kHead>(
          cs, st.Stakes, options, b, e, sink, ScanCBytes{}, SkipSpace(b, e),
          marker);
      const size_t n = dropped.size();
      dropped.append(kScanPadding, '\0');
      const char* t = dropped.data();
      c_detail::SplitRestC<Sink, ScanCBytes, c_detail::LinePart::kTail>(
          cs, st.Stakes, options, t, t + n, sink, ScanCBytes{}, t, e,
          cs.directive, marker);
      dropped.clear();
    }
    sink.LineEnd(e);
  }
  // Whether a block comment open at `first` goes on past `e`: the end of a
  // comment is looked for once, not on each of its lines. A '*' before a
  // backslash may end it on the next line: its line goes to the line
  // splitter.
  bool InComment(const char* first, const char* e, const char* stop) {
    if (comment_close < first) {
      const char* close = FindCommentEndOrSplice(first, stop);
      comment_close = close ? close : stop;
    }
    return comment_close >= e;
  }
  const char* comment_close = nullptr;  // of the comment open, or stop

  // Performance-critical: nearly every line under C rules is split here. It
  // walks one stream of event bits, each line's first byte that is no
  // blank, its C bytes and its LF, so that a line of code in plain state
  // costs its braces and two bits. A line in any other state, or at its
  // first C byte that is no brace, goes to the line splitter, and the walk
  // takes up again at the next line.
  void Lines(const BlockMasks& m, const char* stop, int64_t at) {
    masks.Build(m.base(), stop);
    comment_close = nullptr;
    const ChunkEvents* events = m.chunks();
    const uint64_t* c_bytes = masks.chunks();
    const char* base = m.base();
    size_t k = 0;  // the chunk of the cursor
    uint64_t bits = events[0].events | c_bytes[0];
    // Every line before stop has its first byte and its LF ahead, so the
    // next event is always within the block.
    auto next = [&]() -> const char* {
      while (bits == 0) {
        ++k;
        bits = events[k].events | c_bytes[k];
      }
      const char* at = base + 64 * k + __builtin_ctzll(bits);
      bits &= bits - 1;
      return at;
    };
    auto seek = [&](const char* p) {  // p < stop
      const size_t from = static_cast<size_t>(p - base);
      k = from / 64;
      bits = (events[k].events | c_bytes[k]) & (~uint64_t{0} << (from % 64));
    };
    const ProcessOptions& o = options;
    BStakes& stakes = st.Stakes;
    std::string_view marker;
    if constexpr (kReadsMarkers<Sink>)
      marker = stakes.FormatMarker(o.MarkerChar);
    int64_t n = number;  // in a register: sinks may write 64-bit fields
    for (const char* line = base; line < stop;) {
      sink.LineStart(line, ++n, at + (line - base));
      const char* q = next();  // the first byte that is no blank, or the LF
      const char* lf = nullptr;
      const char* e;
      if (cs.ahead == CScan::Ahead::kCode && *q != '#') {
        const char* piece = o.KeepIndent ? line : q;
        for (;; q = next()) {
          const char c = *q;
          if (c == '{' || c == '}') {
            CutAtBrace<Sink, kReadsMarkers<Sink>>(stakes, o.MarkerChar, sink,
                                                  marker, piece, q);
          } else if (c == '\n') {
            e = q > line && q[-1] == '\r' ? q - 1 : q;
            sink.Piece(marker, piece < e ? piece : e, e);
            break;
          } else if (scalar::IsCByte(c)) {
            lf = m.FindLineEnd(q, stop);
            // lf > q always (q is no line end); saying so keeps GCC from
            // taking lf[-1] for a read before the buffer.
            e = lf > q && lf[-1] == '\r' ? lf - 1 : lf;
            if (((c == '/' && q[1] == '*') || (c == '%' && q[1] == ':')) &&
                q + 1 < e && SkipSpace(line, q) == q) {
              // A line that begins with a comment may still be a directive
              // ("/* c */ #define X {"), and so may one that begins with
              // the digraph "%:": the line splitter tells.
              c_detail::SplitLineCAt(cs, stakes, o, line, e, sink, masks, q,
                                     marker);
            } else {
              c_detail::SplitRestC(cs, stakes, o, line, e, sink, masks, q,
                                   piece, false, marker);
            }
            break;
          }  // else the line's first byte, no C byte
        }
      } else {
        lf = *q == '\n' ? q : m.FindLineEnd(q, stop);
        e = lf > line && lf[-1] == '\r' ? lf - 1 : lf;
        const char* first = std::min(q, e);
        if (cs.ahead == CScan::Ahead::kComment && InComment(first, e, stop)) {
          // The lines inside a block comment are one piece each.
          sink.Piece(marker, o.KeepIndent ? line : first, e);
        } else {
          c_detail::SplitLineCAt(cs, stakes, o, line, e, sink, masks, first,
                                 marker);
        }
      }
      sink.LineEnd(e);
      if (lf) {  // the cursor is still within the line
        line = lf + 1;
        if (line < stop) seek(line);
      } else {
        line = q + 1;
      }
    }
    number = n;
  }
  void Dropped(const char* b, const char* e) {
    sink.Dropped(b, e);
    // Past this much the rest of such a line is not lexed.
    constexpr size_t kDroppedLexed = 64 << 10;
    if (dropped.size() < kDroppedLexed)
      dropped.append(b, std::min(static_cast<size_t>(e - b),
                                 kDroppedLexed - dropped.size()));
  }
};

// Two walks of one read.
template <class A, class B>
struct BothWalks {
  A& a;
  B& b;
  void Line(const char* begin, const char* end, int64_t at) {
    a.Line(begin, end, at);
    b.Line(begin, end, at);
  }
  void Lines(const BlockMasks& m, const char* stop, int64_t at) {
    a.Lines(m, stop, at);
    b.Lines(m, stop, at);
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
    c_dropped_.clear();
    run_detail::CWalk<Sink> walk{s.c_, s.split_, options_, sink, c_masks_,
                                 c_dropped_};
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
    c_dropped_.clear();
    run_detail::CWalk<C> b{c_.c_, c_.split_, options_, c_sink, c_masks_,
                           c_dropped_};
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

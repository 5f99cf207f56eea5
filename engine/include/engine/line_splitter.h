// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The line splitter: cuts one input line in front of every brace that counts
// and gives each piece the marker text of the block state where it begins.
#pragma once

#include <cstring>
#include <string_view>

#include "engine/block_masks.h"
#include "engine/context.h"
#include "engine/directive.h"
#include "engine/events.h"
#include "engine/scan.h"

namespace nestmark {

// A brace that counts, at q: the piece before it ends there, its block
// opens or closes, and the next piece begins with it, under the new marker.
// `open` tells an opening brace from a closing one (a digraph's first byte
// is no brace).
template <EventSink Sink, bool kMarkers = true>
[[gnu::always_inline]] inline void CutAtBrace(BStakes& stakes, unsigned char mc,
                                              Sink& sink,
                                              std::string_view& marker,
                                              const char*& piece,
                                              const char* q, bool open) {
  sink.Piece(marker, piece, q);
  if (open) {
    stakes.OpenBlock();
    sink.Opened(q);
  } else {
    stakes.CloseBlock();
    sink.Closed(q);
  }
  if constexpr (kMarkers) marker = stakes.FormatMarker(mc);
  piece = q;
}

template <EventSink Sink, bool kMarkers = true>
[[gnu::always_inline]] inline void CutAtBrace(BStakes& stakes, unsigned char mc,
                                              Sink& sink,
                                              std::string_view& marker,
                                              const char*& piece,
                                              const char* q) {
  CutAtBrace<Sink, kMarkers>(stakes, mc, sink, marker, piece, q, *q == '{');
}

// The splitting loop itself, over [begin, end) that holds no NUL and is
// followed by kScanPadding readable bytes. Hands each piece to
// `sink.Piece(marker, text_begin, text_end)` as soon as it is complete, with
// the events between (LineStart and LineEnd are the caller's).
//
// This is performance-critical: it runs for every line of every file. It
// jumps from one byte that matters to the next ('/', '{', '}' outside
// comments, "*/" inside one) instead of testing every byte against every
// rule.
template <EventSink Sink>
void SplitLineInto(SplitState& st, const ProcessOptions& options,
                   const char* begin, const char* end, Sink& sink) {
  ScanState& scan = st.Scan;
  BStakes& stakes = st.Stakes;
  const unsigned char mc = options.MarkerChar;
  scan.InLineComment = false;

  const char* p = SkipSpace(begin, end);
  if (p < end && *p == '#') {  // TrackDirective, on the whitespace skipped once
    DirectiveAction action =
        ClassifyDirectiveRest(std::string_view(p + 1, end - p - 1));
    sink.Directive(DirectiveLine(action, p, end));
    stakes.Act(action);
  }

  std::string_view marker = stakes.FormatMarker(mc);
  const char* piece = options.KeepIndent ? begin : p;
  const char* q = p;
  while (q < end) {
    if (scan.InBlockComment) {
      const char* close = FindCommentEnd(q, end);
      if (!close) break;
      scan.InBlockComment = false;
      q = close + 1;  // the '/' gets its own turn
      continue;
    }
    q = FindCodeByte(q, end);
    if (q == end) break;
    const char c = *q;
    const char next = q + 1 < end ? q[1] : '\0';
    if (c == '/') {
      if (next == '/') {
        scan.InLineComment = true;
        break;
      }
      if (next == '*') {  // the '*' gets its own turn
        scan.InBlockComment = true;
        sink.CommentOpened(q);
      }
      ++q;
      continue;
    }
    if (q > begin && q[-1] == '\'' && next == '\'') {  // '{' or '}'
      ++q;
      continue;
    }
    CutAtBrace(stakes, mc, sink, marker, piece, q++);
  }
  sink.Piece(marker, piece, end);
}

// SplitLineInto for every line of a block at once: the lines of
// [masks.base(), stop), where stop follows an LF, each ended by its LF (and
// the CR before it), with the same pieces and events as SplitLineInto gives
// line by line, with LineStart and LineEnd around each line. `number` is
// the count of lines started before, and goes on; `at` is the source offset
// of masks.base().
//
// Performance-critical: this is where nearly every line of every file is
// split. It walks the block's event bits (each line's first non-blank byte,
// its '/', '{' and '}', its LF) in order, so that a plain line costs two
// bits, and it looks for the end of a block comment once per comment, not
// once per line.
template <EventSink Sink>
void SplitBlockInto(SplitState& st, const ProcessOptions& options,
                    const BlockMasks& masks, const char* stop, Sink& sink,
                    int64_t& number, int64_t at) {
  BStakes& stakes = st.Stakes;
  const unsigned char mc = options.MarkerChar;
  const bool keep_indent = options.KeepIndent;
  // The event cursor: the chunk at `chunk`, its bits not taken yet. Every
  // line before stop has its first non-blank byte and its LF ahead, so the
  // next event is always within the block.
  const ChunkEvents* events = masks.chunks();
  const char* chunk = masks.base();
  uint64_t bits = events->events;
  auto next = [&]() -> const char* {
    while (bits == 0) {
      bits = (++events)->events;
      chunk += 64;
    }
    const char* at = chunk + __builtin_ctzll(bits);
    bits &= bits - 1;
    return at;
  };
  // Events before `hide` are inside a comment: a block comment's, up to the
  // '/' of its "*/" (which gets its own turn), or stop when it does not end
  // in the block; a line comment's, up to its LF. Line ends are never
  // hidden.
  const char* hide = masks.base();
  auto comment_end = [&](const char* from) {
    const char* close = FindCommentEnd(from, stop);
    return close ? close + 1 : stop;
  };
  if (st.Scan.InBlockComment) hide = comment_end(hide);
  std::string_view marker = stakes.FormatMarker(mc);
  const char* const base = masks.base();
  int64_t n = number;  // kept in a register: sinks may write 64-bit fields
  for (const char* line = base; line < stop;) {
    sink.LineStart(line, ++n, at + (line - base));
    const char* q = next();  // the first non-blank byte, or the LF
    if (*q == '#') {
      const char* lf = masks.FindLineEnd(q, stop);
      const char* e = lf[-1] == '\r' ? lf - 1 : lf;
      const DirectiveAction action = ClassifyDirectiveRest(
          std::string_view(q + 1, static_cast<size_t>(e - q - 1)));
      sink.Directive(DirectiveLine(action, q, e));
      if (action != DirectiveAction::kNone) {
        stakes.Act(action);
        marker = stakes.FormatMarker(mc);
      }
    }
    const char* piece = keep_indent ? line : q;
    for (;; q = next()) {
      const char c = *q;
      if (c == '\n') break;
      if (q < hide) continue;
      if (c == '/') {
        if (q[1] == '/') {
          hide = masks.FindLineEnd(q, stop);
        } else if (q[1] == '*') {
          sink.CommentOpened(q);
          hide = comment_end(q + 1);  // "/*/" opens and closes
        }
        continue;
      }
      if (c != '{' && c != '}') continue;  // a first byte that is no code
      if (q > line && q[-1] == '\'' && q[1] == '\'') continue;
      CutAtBrace(stakes, mc, sink, marker, piece, q);
    }
    // q is the LF. A line of blanks ends at its CR, and so does its piece.
    const char* e = q > line && q[-1] == '\r' ? q - 1 : q;
    sink.Piece(marker, piece < e ? piece : e, e);
    sink.LineEnd(e);
    line = q + 1;
  }
  number = n;
  // A block comment's '/' is never an LF: the last line's LF as the end of
  // what is hidden is a line comment's (unless it is where hiding began).
  st.Scan.InBlockComment = hide == stop;
  st.Scan.InLineComment = hide == stop - 1 && hide != masks.base();
}

}  // namespace nestmark

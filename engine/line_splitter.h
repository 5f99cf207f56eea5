// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The line splitter: cuts one input line in front of every brace that counts
// and gives each piece the marker text of the block state where it begins.
#pragma once

#include <cstring>
#include <string_view>

#include "engine/context.h"
#include "engine/directive.h"
#include "engine/scan.h"

namespace nestmark {

// What the splitting loop hands its results to: every piece, and the events
// that a structure watch follows (a directive's action before it acts, a
// block opened or closed, a block comment opened). Every hook is required,
// so that a misspelled one fails to compile instead of going unheard.
template <class S>
concept LineSink = requires(S& s, std::string_view marker, const char* p,
                            DirectiveAction action) {
  s.Piece(marker, p, p);
  s.BeforeDirective(action);
  s.Opened();
  s.Closed();
  s.CommentOpened();
};

// A sink that takes the pieces alone.
template <class S>
struct PiecesOnly {
  S& sink;
  void Piece(std::string_view marker, const char* b, const char* e) {
    sink.Piece(marker, b, e);
  }
  void NewLine() {}
  void BeforeDirective(DirectiveAction) {}
  void Opened() {}
  void Closed() {}
  void CommentOpened() {}
};

// The splitter's searches, each over the bytes themselves. BlockMasks
// answers the same questions from the masks of a whole read block.
struct DirectScan {
  const char* SkipSpace(const char* p, const char* end) const {
    return nestmark::SkipSpace(p, end);
  }
  const char* FindCodeByte(const char* p, const char* end) const {
    return nestmark::FindCodeByte(p, end);
  }
  const char* FindCommentEnd(const char* p, const char* end) const {
    return nestmark::FindCommentEnd(p, end);
  }
};

// The splitting loop itself, over [begin, end) that holds no NUL and is
// followed by kScanPadding readable bytes. Hands each piece to
// `sink.Piece(marker, text_begin, text_end)` as soon as it is complete; the
// marker view is valid only during the call. `scan` finds the bytes that
// matter (DirectScan, or the BlockMasks of the block the line is in).
//
// This is performance-critical: it runs for every line of every file. It
// jumps from one byte that matters to the next ('/', '{', '}' outside
// comments, "*/" inside one) instead of testing every byte against every
// rule.
template <LineSink Sink, class Scanner = DirectScan>
void SplitLineInto(Context& ctx, const char* begin, const char* end, Sink& sink,
                   const Scanner& find = Scanner{}) {
  ScanState& scan = ctx.Scan;
  BStakes& stakes = ctx.Stakes;
  const unsigned char mc = ctx.Options.MarkerChar;
  scan.InLineComment = false;

  const char* p = find.SkipSpace(begin, end);
  if (p < end && *p == '#') {  // TrackDirective, on the whitespace skipped once
    DirectiveAction action =
        ClassifyDirectiveRest(std::string_view(p + 1, end - p - 1));
    sink.BeforeDirective(action);
    stakes.Act(action);
  }

  std::string_view marker = stakes.FormatMarker(mc);
  const char* piece = ctx.Options.KeepIndent ? begin : p;
  const char* q = p;
  while (q < end) {
    if (scan.InBlockComment) {
      const char* close = find.FindCommentEnd(q, end);
      if (!close) break;
      scan.InBlockComment = false;
      q = close + 1;  // the '/' gets its own turn
      continue;
    }
    q = find.FindCodeByte(q, end);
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
        sink.CommentOpened();
      }
      ++q;
      continue;
    }
    if (q > begin && q[-1] == '\'' && next == '\'') {  // '{' or '}'
      ++q;
      continue;
    }
    sink.Piece(marker, piece, q);
    if (c == '{') {
      stakes.OpenBlock();
      sink.Opened();
    } else {
      stakes.CloseBlock();
      sink.Closed();
    }
    marker = stakes.FormatMarker(mc);
    piece = q++;
  }
  sink.Piece(marker, piece, end);
}

}  // namespace nestmark

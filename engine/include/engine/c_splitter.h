// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The line splitter under C rules: a brace is structure unless it stands in
// a comment, a string or character literal (prefixes, escapes and raw
// strings included), a directive line (a macro body) or an #if 0 group.
// Backslash-newline continues comments, literals and directives. Directives
// act by their name alone, and one conditional is one chain: every #elif
// and #else starts again from the state at its #if, and the #endif merges
// once, carrying out the first branch that is C and holds no #error (so
// that "#if X {" ... "#else" ... "#endif" and a later "#if X }" agree). The pieces and events
// are those of the listing's splitter.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "engine/c_ident.h"
#include "engine/c_scan.h"
#include "engine/context.h"
#include "engine/events.h"
#include "engine/line_splitter.h"
#include "engine/scan.h"

namespace nestmark {

// A conditional directive by its name.
enum class CDirective {
  kOther,  // no conditional: #define, #include, #pragma, a lone #...
  kIf,
  kIfdef,
  kIfndef,
  kElif,
  kElifdef,
  kElifndef,
  kElse,
  kEndif,
  kError,  // #error or #pragma GCC error: a branch that holds one is no
           // configuration
};

namespace c_detail {

// Past blanks and /* */ comments that close on this line.
inline const char* SkipBlanks(const char* p, const char* end) {
  for (;;) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\f' || *p == '\v'))
      ++p;
    if (end - p >= 2 && p[0] == '/' && p[1] == '*') {
      const char* close = FindCommentEnd(p + 2, end);
      if (!close) return end;
      p = close + 2;
      continue;
    }
    return p;
  }
}

}  // namespace c_detail

// The name of the directive whose rest (after the '#') is [p, end), and in
// `rest` where its condition begins.
inline CDirective ClassifyCDirective(const char* p, const char* end,
                                     const char** rest = nullptr) {
  p = c_detail::SkipBlanks(p, end);
  const char* n = p;
  while (p < end && c_detail::IsIdent(*p)) ++p;
  if (rest) *rest = c_detail::SkipBlanks(p, end);
  // Most directives are no conditional: the first letter rules them out.
  if (p - n < 2 || (*n != 'i' && *n != 'e' && *n != 'p'))
    return CDirective::kOther;
  const std::string_view name(n, static_cast<size_t>(p - n));
  if (name == "pragma") {
    // #pragma GCC error "text" stops the compiler as #error does.
    const char* g = c_detail::SkipBlanks(p, end);
    if (end - g < 3 || memcmp(g, "GCC", 3) != 0) return CDirective::kOther;
    const char* e = c_detail::SkipBlanks(g + 3, end);
    if (e == g + 3 || end - e < 5 || memcmp(e, "error", 5) != 0 ||
        (end - e > 5 && c_detail::IsIdent(e[5])))
      return CDirective::kOther;
    return CDirective::kError;
  }
  if (name == "if") return CDirective::kIf;
  if (name == "ifdef") return CDirective::kIfdef;
  if (name == "ifndef") return CDirective::kIfndef;
  if (name == "elif") return CDirective::kElif;
  if (name == "elifdef") return CDirective::kElifdef;
  if (name == "elifndef") return CDirective::kElifndef;
  if (name == "else") return CDirective::kElse;
  if (name == "endif") return CDirective::kEndif;
  if (name == "error") return CDirective::kError;
  return CDirective::kOther;
}

namespace c_detail {

// A condition that is the number 0 alone: its group is skipped.
inline bool IsZero(const char* p, const char* end) {
  if (p >= end || *p != '0') return false;
  const char* q = SkipBlanks(p + 1, end);
  return q == end || (end - q >= 2 && q[0] == '/' && q[1] == '/');
}

// The backslash that joins the line [begin, end) to the next, or nullptr: a
// backslash at its end, blanks after it allowed, as GCC and clang take it
// (with a warning).
inline const char* JoiningBackslash(const char* begin, const char* end) {
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t')) --end;
  return end > begin && end[-1] == '\\' ? end - 1 : nullptr;
}

inline bool Continued(const char* begin, const char* end) {
  return JoiningBackslash(begin, end) != nullptr;
}

// An #if or #elif condition [rest, end): 0 alone skips its group; one that
// a backslash-newline continues while it may still be so ("#if \" then
// "0") is joined until its line ends.
inline void ReadZero(CScan& cs, const char* rest, const char* end) {
  if (IsZero(rest, end)) {
    cs.skipped = 1;
    return;
  }
  const char* bs = JoiningBackslash(rest, end);
  if (bs && (SkipBlanks(rest, bs) == bs || IsZero(rest, bs))) {
    cs.condition.assign(rest, bs);
    cs.condition_open = true;
  }
}

// A continued condition's next line [begin, end).
inline void JoinZero(CScan& cs, const char* begin, const char* end) {
  const char* bs = JoiningBackslash(begin, end);
  cs.condition.append(begin, bs ? bs : end);
  const char* c_end = cs.condition.data() + cs.condition.size();
  const char* c = SkipBlanks(cs.condition.data(), c_end);
  if (!bs) {
    cs.condition_open = false;
    if (IsZero(c, c_end)) cs.skipped = 1;
  } else if (c != c_end && !IsZero(c, c_end)) {
    cs.condition_open = false;
  } else if (cs.condition.find_first_not_of(" \t") == std::string::npos) {
    cs.condition.clear();  // blank lines joined on keep nothing
  }
}

// What a directive does to the branch states, and to the skipping of an
// #if 0 group: its text is no C, and the conditionals inside it only
// count so that the right #endif ends it.
inline DirectiveAction CAction(CScan& cs, const char* p, const char* end) {
  const char* rest = nullptr;
  const CDirective d = ClassifyCDirective(p, end, &rest);
  switch (d) {
    case CDirective::kOther: return DirectiveAction::kNone;
    case CDirective::kError:
      if (cs.skipped == 0 && !cs.errors.empty()) cs.errors.back() = 1;
      return DirectiveAction::kNone;
    case CDirective::kIf:
    case CDirective::kIfdef:
    case CDirective::kIfndef:
      if (cs.skipped > 0) {
        ++cs.skipped;
        return DirectiveAction::kNone;
      }
      if (d == CDirective::kIf) ReadZero(cs, rest, end);
      cs.errors.push_back(0);
      return DirectiveAction::kFork;
    case CDirective::kElif:
    case CDirective::kElifdef:
    case CDirective::kElifndef:
    case CDirective::kElse:
      if (cs.skipped > 1) return DirectiveAction::kNone;
      {
        // The branch just ended goes on after the #endif if it is the first
        // that is C and builds: the one the code after it was written
        // against.
        const bool ended_c =
            cs.skipped == 0 && (cs.errors.empty() || cs.errors.back() == 0);
        if (!cs.errors.empty()) cs.errors.back() = 0;
        cs.skipped = 0;
        if (d == CDirective::kElif) ReadZero(cs, rest, end);
        return ended_c ? DirectiveAction::kKeepRestore
                       : DirectiveAction::kRestore;
      }
    case CDirective::kEndif:
      if (cs.skipped > 1) {
        --cs.skipped;
        return DirectiveAction::kNone;
      }
      cs.skipped = 0;
      if (!cs.errors.empty()) cs.errors.pop_back();
      return DirectiveAction::kMerge;
  }
  return DirectiveAction::kNone;
}


// A '"' at q that begins a raw string: R, LR, uR, UR or u8R right before
// it, then a delimiter of at most 16 bytes and '('. Sets the string's end
// and returns what follows the '('.
inline const char* RawStart(const char* line, const char* q, const char* end,
                            CScan& cs) {
  if (q == line || q[-1] != 'R') return nullptr;
  const char* t = q - 1;
  while (t > line && IsIdent(t[-1])) --t;
  const std::string_view prefix(t, static_cast<size_t>(q - t));
  if (prefix != "R" && prefix != "LR" && prefix != "uR" && prefix != "UR" &&
      prefix != "u8R")
    return nullptr;
  const char* d = q + 1;
  while (d < end && d - q <= 17 && *d != '(') {
    if (*d == ' ' || *d == ')' || *d == '\\' || *d == '\t' || *d == '"')
      return nullptr;
    ++d;
  }
  if (d >= end || *d != '(' || d - q > 17) return nullptr;
  cs.raw_end.assign(1, ')');
  cs.raw_end.append(q + 1, d);
  cs.raw_end += '"';
  return d + 1;
}

// A '\'' at q inside a number (1'000'000): a digit separator.
inline bool DigitSeparator(const char* line, const char* q) {
  const char* t = q;
  while (t > line && (IsIdent(t[-1]) || t[-1] == '\'' || t[-1] == '.')) --t;
  return t < q && *t >= '0' && *t <= '9';
}

// Whether the '<' at q - 1 begins a token, so that "<%" is a digraph: in a
// run of '<', "<<" pairs them from its first.
inline bool BeginsToken(const char* line, const char* lt) {
  const char* t = lt;
  while (t > line && t[-1] == '<') --t;
  return (lt - t) % 2 == 0;
}

// The length of the '#' or "%:" at p that begins a directive, or 0 ("##"
// and "%:%:" begin none).
inline int HashLength(const char* p, const char* end) {
  if (p >= end) return 0;
  if (*p == '#') return end - p >= 2 && p[1] == '#' ? 0 : 1;
  if (*p != '%' || end - p < 2 || p[1] != ':') return 0;
  return end - p >= 4 && p[2] == '%' && p[3] == ':' ? 0 : 2;
}

// Which part of a line a call splits: all of it; the part before a NUL,
// whose end is no line end; or the part from the NUL on, which is lexed
// for what it carries to the next line alone (no brace in it counts, and
// no piece of it is told).
enum class LinePart { kWhole, kHead, kTail };

// The rest of a line, [q, end), once the line's directive (if any) has
// acted and with the piece under way begun at `piece`. A walk may take a
// line's first braces itself and hand over here at its first other C byte.
// No brace counts in a directive (a macro body) or in #if 0 text, whose
// comments and literals are still lexed so that a directive in a comment
// is none. For kTail, `piece` is where the NUL was, the place told for
// what the tail opens.
template <EventSink Sink, class Finder, LinePart kPart = LinePart::kWhole>
[[gnu::always_inline]] inline void SplitRestC(
    CScan& cs, BStakes& stakes, const ProcessOptions& options,
    const char* begin, const char* end, Sink& sink, const Finder& find,
    const char* q, const char* piece, bool directive,
    std::string_view& marker) {
  using Mode = CScan::Mode;
  const unsigned char mc = options.MarkerChar;
  constexpr bool kMarkers = kReadsMarkers<Sink>;
  constexpr bool kTail = kPart == LinePart::kTail;
  // Backslash-newline joins this line to the next, whatever it stands in.
  const char* const joining = JoiningBackslash(begin, end);
  const bool continued = joining != nullptr;
  const bool code = !directive && cs.skipped == 0;  // braces count
  const char* literal = begin;  // where the open literal began
  const char* comment_text = begin;  // where the open comment's text begins
  const char* lone_slash = nullptr;  // the last '/' in code that began nothing
  char join = 0;  // a splice that goes on over a line of nothing else
  if (cs.join == '/' || cs.join == '*') [[unlikely]] {
    // The line before ended in '/' or '*' and a backslash-newline: this
    // line's first byte may complete "/*", "//" or "*/".
    const char j = cs.join;
    const char first = begin < end ? *begin : '\n';
    if (joining == begin) {
      join = j;
      q = end;
    } else if (j == '/' && first == '*') {
      cs.mode = Mode::kBlockComment;
      sink.CommentOpened(kTail ? piece : begin);
      q = comment_text = begin + 1;
    } else if (j == '/' && first == '/') {
      cs.mode = Mode::kLineComment;
      q = end;
    } else if (j == '*' && first == '/') {
      cs.mode = Mode::kCode;
      q = begin + 1;
    }
  }
  while (q < end) {
    switch (cs.mode) {
      case Mode::kBlockComment: {
        const char* close = FindCommentEnd(q, end);
        if (!close) {
          q = end;
        } else {
          cs.mode = Mode::kCode;
          q = close + 2;
        }
        break;
      }
      case Mode::kLineComment: q = end; break;
      case Mode::kString:
      case Mode::kChar: {
        // From one quote or backslash to the next.
        const char quote = cs.mode == Mode::kString ? '"' : '\'';
        while (q < end) {
          q = find.Next(q, end);
          if (q == end) break;
          if (*q == quote) {
            cs.mode = Mode::kCode;
            ++q;
            break;
          }
          q += *q == '\\' && q + 1 < end ? 2 : 1;
        }
        break;
      }
      case Mode::kRaw: {
        const std::string_view rest(q, static_cast<size_t>(end - q));
        const size_t at = rest.find(cs.raw_end);
        if (at == std::string_view::npos) {
          q = end;
        } else {
          cs.mode = Mode::kCode;
          q += at + cs.raw_end.size();
        }
        break;
      }
      case Mode::kCode: {
        q = find.Next(q, end);
        if (q == end) break;
        const char c = *q;
        if (c == '/') {
          if (q + 1 < end && q[1] == '/') {
            cs.mode = Mode::kLineComment;
            q = end;
          } else if (q + 1 < end && q[1] == '*') {
            cs.mode = Mode::kBlockComment;
            sink.CommentOpened(kTail ? piece : q);
            q += 2;
            comment_text = q;
          } else {
            lone_slash = q++;
          }
        } else if (c == '"') {
          literal = q;
          if (const char* body = RawStart(begin, q, end, cs)) {
            cs.mode = Mode::kRaw;
            q = body;
          } else {
            cs.mode = Mode::kString;
            ++q;
          }
        } else if (c == '\'') {
          if (!DigitSeparator(begin, q)) {
            literal = q;
            cs.mode = Mode::kChar;
          }
          ++q;
        } else if (c == '%') {
          // The digraphs: "<%" and "%>" are braces, "%:" a '#'.
          if (q > begin && q[-1] == '<' && BeginsToken(begin, q - 1)) {
            if (code && !kTail)
              CutAtBrace<Sink, kMarkers>(stakes, mc, sink, marker, piece,
                                         q - 1, true);
            ++q;
          } else if (q + 1 < end && q[1] == '>') {
            if (code && !kTail)
              CutAtBrace<Sink, kMarkers>(stakes, mc, sink, marker, piece, q,
                                         false);
            q += 2;
          } else {
            q += q + 1 < end && q[1] == ':' ? 2 : 1;
          }
        } else if (!code || kTail || c == '\\') {
          ++q;  // a macro body's braces are no structure
        } else {
          CutAtBrace<Sink, kMarkers>(stakes, mc, sink, marker, piece, q++);
        }
        break;
      }
    }
  }
  if constexpr (kPart == LinePart::kHead) {
    // The line goes on after its NUL: the tail ends it.
    cs.directive = directive;
    cs.join = 0;
    sink.Piece(marker, piece, end);
    return;
  }
  if (!continued) {
    if (cs.mode == Mode::kString || cs.mode == Mode::kChar) {
      // Ends with its line, as compilers take it (quietly in #if 0 text).
      if (cs.skipped == 0) sink.Note(NoteKind::kUnterminatedLiteral,
                                     kTail ? piece : literal);
      cs.mode = Mode::kCode;
    } else if (cs.mode == Mode::kLineComment) {
      cs.mode = Mode::kCode;
    }
  } else if (join == 0) {
    if (cs.mode == Mode::kCode && lone_slash && lone_slash + 1 == joining)
      join = '/';
    else if (cs.mode == Mode::kBlockComment && joining > comment_text &&
             joining[-1] == '*')
      join = '*';
    else if (cs.mode == Mode::kCode && !directive &&
             (cs.join != 0 || SkipSpace(begin, joining) < joining))
      join = '\\';
  }
  cs.join = join;
  // A comment open at the line's end keeps a directive going too: comments
  // go only after lines are joined.
  cs.directive = directive && (continued || cs.mode == Mode::kBlockComment);
  using Ahead = CScan::Ahead;
  cs.ahead = cs.directive || join != 0 || cs.skipped != 0 ? Ahead::kOther
             : cs.mode == Mode::kCode                    ? Ahead::kCode
             : cs.mode == Mode::kBlockComment            ? Ahead::kComment
                                                         : Ahead::kOther;
  if constexpr (!kTail) sink.Piece(marker, piece, end);
}

// One line, [begin, end) without its line end, split under C rules, with
// the events of SplitLineInto (LineStart and LineEnd are the caller's). `p`
// is the line's first byte that is no blank (or end), and `marker` the
// active state's marker, kept current here.
//
// Performance-critical: the line walk and the block walk both inline it,
// so that the rules are written once.
template <EventSink Sink, class Finder, LinePart kPart = LinePart::kWhole>
[[gnu::always_inline]] inline void SplitLineCAt(
    CScan& cs, BStakes& stakes, const ProcessOptions& options,
    const char* begin, const char* end, Sink& sink, const Finder& find,
    const char* p, std::string_view& marker) {
  using Mode = CScan::Mode;
  const unsigned char mc = options.MarkerChar;
  constexpr bool kMarkers = kReadsMarkers<Sink>;
  bool directive = cs.directive;
  if (!directive && cs.join == 0 && cs.mode == Mode::kCode) {
    // Comments are blanks: "/* c */ #define X {" is a directive.
    const char* hash =
        end - p >= 2 && p[0] == '/' && p[1] == '*' ? SkipBlanks(p, end) : p;
    if (const int n = HashLength(hash, end)) {
      directive = true;
      const DirectiveAction action = CAction(cs, hash + n, end);
      sink.Directive(DirectiveLine(action, hash, end));
      if (action != DirectiveAction::kNone) {
        stakes.Act(action);
        if constexpr (kMarkers) marker = stakes.FormatMarker(mc);
      }
    }
  } else if (cs.condition_open && directive) [[unlikely]] {
    JoinZero(cs, begin, end);
  }
  SplitRestC<Sink, Finder, kPart>(cs, stakes, options, begin, end, sink, find,
                                  p, options.KeepIndent ? begin : p, directive,
                                  marker);
}

}  // namespace c_detail

// Splits one line, [begin, end) without its line end, under C rules, with
// the events of SplitLineInto (LineStart and LineEnd are the caller's).
template <EventSink Sink>
void SplitLineC(CScan& cs, SplitState& st, const ProcessOptions& options,
                const char* begin, const char* end, Sink& sink) {
  std::string_view marker;
  if constexpr (kReadsMarkers<Sink>)
    marker = st.Stakes.FormatMarker(options.MarkerChar);
  c_detail::SplitLineCAt(cs, st.Stakes, options, begin, end, sink,
                         ScanCBytes{}, SkipSpace(begin, end), marker);
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The engine's one event stream: what listing a source tells every output.
// Outputs are sinks of it (the text listing, the findings, the structure
// recorder and the views built on it), and several are fed from one pass.
#pragma once

#include <cstdint>
#include <string_view>
#include <tuple>

#include "engine/directive.h"

namespace nestmark {

class ListState;
class Configuration;

// What one set of rules sees that the others do not.
enum class NoteKind : unsigned char {
  kUnterminatedLiteral,  // at its opening quote; it ends with its line
};

// Every hook is required, so that a misspelled one fails to compile instead
// of going unheard. In the order they come for one file:
//   BeginFile(path, state): the walk's state, readable until EndFile;
//   for each line: Dropped(b, e) for what a NUL cut off it (zero or more
//   times), LineStart(b, number, offset) with the line's number (1 for the
//   first) and the byte offset of b in the source, Directive(d) for a
//   directive line before it acts, then Piece(marker, b, e) for each piece, with Opened(at)
//   or Closed(at) for the brace at `at` between two pieces and
//   CommentOpened(at) wherever a block comment begins, Note(what, at) for
//   what the rules note, and LineEnd(e);
//   EndFile() after the last line.
// The marker view is valid during the call only; line bytes until LineEnd.
template <class S>
concept EventSink = requires(S& s, std::string_view text, const char* p,
                             const DirectiveLine& d, const ListState& state,
                             NoteKind note, int64_t n) {
  s.BeginFile(text, state);
  s.Dropped(p, p);
  s.LineStart(p, n, n);
  s.Directive(d);
  s.Piece(text, p, p);
  s.Opened(p);
  s.Closed(p);
  s.CommentOpened(p);
  s.Note(note, p);
  s.LineEnd(p);
  s.EndFile();
};

// Whether a sink reads the marker texts of its pieces; one that does not
// (a watch) spares the walk formatting them. Specialised beside such a
// sink.
template <class S>
inline constexpr bool kReadsMarkers = true;

// Hooks that do nothing, for a sink that needs few of them. Deriving from it
// is a choice made in the open: the concept still asks for every hook.
struct QuietSink {
  void BeginFile(std::string_view, const ListState&) {}
  void Dropped(const char*, const char*) {}
  void LineStart(const char*, int64_t, int64_t) {}
  void Directive(const DirectiveLine&) {}
  void Piece(std::string_view, const char*, const char*) {}
  void Opened(const char*) {}
  void Closed(const char*) {}
  void CommentOpened(const char*) {}
  void Note(NoteKind, const char*) {}
  void LineEnd(const char*) {}
  void EndFile() {}
};

// One stream fed to several sinks, in the order given.
template <EventSink... Sinks>
class Fanout {
 public:
  explicit Fanout(Sinks&... sinks) : sinks_(sinks...) {}
  void BeginFile(std::string_view path, const ListState& state) {
    Each([&](auto& s) { s.BeginFile(path, state); });
  }
  void Dropped(const char* b, const char* e) {
    Each([&](auto& s) { s.Dropped(b, e); });
  }
  void LineStart(const char* b, int64_t number, int64_t offset) {
    Each([&](auto& s) { s.LineStart(b, number, offset); });
  }
  void Directive(const DirectiveLine& d) {
    Each([&](auto& s) { s.Directive(d); });
  }
  // To the sinks that hear them, as a configured stream tells them.
  void UseConfiguration(const Configuration* known) {
    Each([&](auto& s) {
      if constexpr (requires { s.UseConfiguration(known); })
        s.UseConfiguration(known);
    });
  }
  void DirectiveAnswered(BranchActivity a, std::string_view text) {
    Each([&](auto& s) {
      if constexpr (requires { s.DirectiveAnswered(a, text); })
        s.DirectiveAnswered(a, text);
    });
  }
  void Piece(std::string_view marker, const char* b, const char* e) {
    Each([&](auto& s) { s.Piece(marker, b, e); });
  }
  void Opened(const char* at) {
    Each([&](auto& s) { s.Opened(at); });
  }
  void Closed(const char* at) {
    Each([&](auto& s) { s.Closed(at); });
  }
  void CommentOpened(const char* at) {
    Each([&](auto& s) { s.CommentOpened(at); });
  }
  void Note(NoteKind what, const char* at) {
    Each([&](auto& s) { s.Note(what, at); });
  }
  void LineEnd(const char* e) {
    Each([&](auto& s) { s.LineEnd(e); });
  }
  void EndFile() {
    Each([&](auto& s) { s.EndFile(); });
  }

 private:
  template <class F>
  void Each(F&& f) {
    std::apply([&](auto&... s) { (f(s), ...); }, sinks_);
  }
  std::tuple<Sinks&...> sinks_;
};

template <EventSink... Sinks>
inline constexpr bool kReadsMarkers<Fanout<Sinks...>> = (kReadsMarkers<Sinks> ||
                                                         ...);

}  // namespace nestmark

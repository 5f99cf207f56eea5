// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Where a file's structure breaks under C rules: each finding points at its
// cause (an unclosed block's opener, an unterminated conditional's #if, the
// branch whose depth differs) and known harmless idioms stay silent.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/c_condition.h"
#include "engine/c_splitter.h"
#include "engine/diagnostics.h"
#include "engine/events.h"

namespace nestmark {

// A sink of a C-rules stream. It only watches.
class CStructureWatch {
 public:
  void BeginFile(std::string_view path, const ListState& state);
  void Dropped(const char*, const char*) {}
  void LineStart(const char* b, int64_t number, int64_t) {
    line_ = number;
    line_begin_ = b;
    indent_ = -1;  // found when asked
    hash_ = nullptr;
  }
  void Directive(const DirectiveLine& d);
  void Piece(std::string_view, const char*, const char*) {}
  void Opened(const char* at);
  void Closed(const char* at);
  void CommentOpened(const char* at);
  void Note(NoteKind what, const char* at);
  void LineEnd(const char* e) {
    if (hash_ || joining_) DirectiveEnd(e);
  }
  void EndFile();

  std::vector<Finding> findings;

 private:
  struct Place {
    int64_t line = 0, column = 0;
  };
  struct Branch {
    Place at;                // its directive
    CConditions::Ref reach;  // where it is taken, its chain's context in
    CConditions::Ref local;  // the same, the context left out
    int64_t change;          // of the depth, from the #if's
    bool error;              // holds an #error: no configuration
    bool skipped;            // an #if 0 group's: no C
  };
  // One conditional: its #if and the branches ended so far.
  struct Chain {
    Place at;
    int64_t start_depth = 0;
    CConditions::Ref context = CConditions::kTrue;   // of the enclosing ones
    CConditions::Ref earlier = CConditions::kFalse;  // any branch before
    CConditions::Ref reach = CConditions::kTrue;     // the branch under way
    CConditions::Ref inside = CConditions::kTrue;    // context and reach
    bool has_else = false;
    // The condition of an include guard's #ifndef, taken as true until an
    // #else or #elif shows it was no guard; -1: none.
    CConditions::Ref guard = -1;
    std::vector<Branch> branches;
    Place branch_at;              // of the branch under way
    bool branch_skipped = false;  // an #if 0 group's: no C
    bool branch_error = false;
    bool branch_zero = false;     // an #if 0 group's, as the walk skips it
    int64_t shift_at_branch = 0;  // shift_ when the branch began
    // lost_ at the #if, and at the end of the branch the walk carries out
    // after the #endif (-1 until one is known: then the last).
    int64_t lost_at_start = 0;
    int64_t lost_kept = -1;
  };
  // A conditional whose branches leave the depth different: by how much
  // each configuration differs from the one the walk carried out, waiting
  // for a later one to make up for it.
  struct Pending {
    std::vector<CConditions::Term> terms;
    Place at;  // the first branch that differs
    int64_t related = 0;
    std::string changes;  // the message's detail: " +1, 0"
    bool sampled = false, unknown = false;
  };
  Place Here(const char* at) const { return {line_, at - line_begin_ + 1}; }
  // The walk's depth had no '}' been stopped at depth 0.
  int64_t Depth() const;
  int64_t RealDepth() const { return Depth() + correction_; }
  void DirectiveEnd(const char* e);
  void Act(const char* text, const char* e, CDirective d, const char* rest);
  void StartBranch(Chain& c, CConditions::Ref condition);
  void EndBranch(Chain& c);
  void EndChain(Chain& c);
  CConditions::Ref Context();  // where the code being read is taken
  CConditions::Ref Allowed(const std::vector<CConditions::Term>& terms);
  void Add(Place at, FindingKind kind, std::string_view detail = {},
           int64_t related = 0);

  const ListState* state_ = nullptr;
  const char* line_begin_ = nullptr;
  int64_t line_ = 0;
  int64_t indent_ = 0;  // of the line, in bytes of leading blanks
  bool stray_close_seen_ = false;
  Place comment_;
  // A directive seen on this line, handled at its end: the depth before it
  // acted.
  const char* hash_ = nullptr;
  const char* after_hash_ = nullptr;
  DirectiveAction action_ = DirectiveAction::kNone;
  int64_t depth_before_ = 0;
  std::vector<Chain> chains_;  // open, outermost first
  std::vector<Pending> pending_;
  CConditions conditions_;
  // Where an #error stops the compiler: no configuration.
  std::vector<CConditions::Ref> stops_;
  // A directive continued by backslash-newline, joined, and where it began.
  std::string joined_;
  bool joining_ = false;
  Place joined_at_;
  bool joined_zero_ = false;  // its condition is 0 alone
  bool ruled_out_ = false;    // its branch, by the stream's configuration
  // The closes at depth 0 that the walk stopped along the way it took (its
  // depth is that much above the count of opens less closes), and the
  // count of them all the stakes told last.
  int64_t lost_ = 0;
  int64_t floored_seen_ = 0;
  // What the walk's depth lacks: made up for by conditionals whose
  // configurations agree with each other but not with the walk's.
  int64_t correction_ = 0;
  // A '}' that closed nothing inside a conditional: told once the chains
  // around it end, unless they make up for it (the walk carried a branch
  // that opened less than the one the '}' was written against).
  bool doubtful_ = false;
  Place doubtful_at_;
  size_t doubtful_level_ = 0;  // of chains_ when seen
  int64_t doubtful_low_ = 0;   // the lowest depth reached since
  // The depth that conditionals whose branches differ carried out, already
  // told or waiting to be made up for: left out of the enclosing
  // conditionals' branches, so that one cause gives one finding.
  int64_t shift_ = 0;
  // Where each block number was given, and its line's indentation.
  struct Open {
    Place at;
    int64_t indent = 0;
  };
  std::vector<Open> opened_;
  int64_t innermost_ = 0;  // the block the next brace's piece is in
  bool suspect_known_ = false;
  Place suspect_;  // the opener a closing brace's indentation disowned first
};

template <>
inline constexpr bool kReadsMarkers<CStructureWatch> = false;

}  // namespace nestmark

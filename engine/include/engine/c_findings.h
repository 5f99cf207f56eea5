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
#include <utility>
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
  void LineStart(const char* b, int64_t number, int64_t offset) {
    line_ = number;
    line_begin_ = b;
    line_offset_ = offset;
    indent_ = -1;  // found when asked
    hash_ = nullptr;
  }
  void Directive(const DirectiveLine& d);
  // The next file's known symbols, as a configured stream tells them
  // before BeginFile: its conditions range over the builds they allow,
  // and its findings say which build breaks.
  void UseConfiguration(const Configuration* known) { next_known_ = known; }
  // A configured directive continued over lines, answered at its last.
  void DirectiveAnswered(BranchActivity a, std::string_view) {
    ruled_out_ = a == BranchActivity::kInactive;
  }
  void Piece(std::string_view, const char*, const char*) {}
  void Opened(const char* at);
  void Closed(const char* at);
  void CommentOpened(const char* at);
  void Note(NoteKind what, const char* at);
  void LineEnd(const char* e) {
    // Kept for a later '{' that ends a wrapped head to look back at.
    const bool directive = hash_ || joining_;
    recent_[seen_++ % kRecent] = {line_begin_, line_offset_ * 2 + !directive};
    if (directive) DirectiveEnd(e);
    if (said_closed_) SaysNamespace(e);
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
    std::string build;    // under a configuration: " in builds where ..."
    bool sampled = false, unknown = false;
  };
  Place Here(const char* at) const { return {line_, at - line_begin_ + 1}; }
  // The walk's depth had no '}' been stopped at depth 0.
  int64_t Depth() const;
  int64_t RealDepth() const { return Depth() + correction_; }
  void DirectiveEnd(const char* e);
  void SaysNamespace(const char* e);
  std::pair<int64_t, int64_t> Guess(const BraStake& s) const;
  int64_t Indent(const char* at);         // in bytes of blanks
  int64_t IndentColumns(const char* at);  // as a column
  int64_t BlockIndent(const char* at);
  int64_t HeadIndent(const char* at);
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
  const Configuration* next_known_ = nullptr;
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
  // Where each block number was given, the block around it, and the
  // indentation of the line its head began on.
  struct Open {
    Place at;
    int64_t outer = 0;  // the block around it, once it is closed
    int64_t indent = 0;
    // Its head is "namespace" or "extern": what it holds may stand at its
    // own indentation.
    bool container = false;
    bool case_head = false;  // "case 1: {", often at its switch's column
    bool type_body = false;  // "struct x {": its '}' has a ';' after it
    // Closed by a '}' at its line's start, no further right than the
    // indentation of the block around it.
    bool closed_in_line = false;
    // The line of the first block of several lines opened in it at no
    // more than its own indentation, which only a lost '}' explains; 0:
    // none.
    int64_t flat_child = 0;
  };
  std::vector<Open> opened_;
  int64_t innermost_ = 0;  // the block the next brace's piece is in
  // The last lines, for the head of a '{' that ends a line which goes on
  // from those before it. Their bytes are read only where they still lie
  // just before the line under way, as the source handed them.
  // Each line ends where the next begins, but for its line end.
  struct Seen {
    const char* b = nullptr;
    int64_t offset_code = 0;  // its offset, doubled, +1 for no directive's
  };
  static constexpr size_t kRecent = 8;
  Seen recent_[kRecent];
  uint64_t seen_ = 0;  // lines of the file so far
  int64_t line_offset_ = 0;
  // The indentation of the line the head of line head_line_ began on; -1:
  // not known.
  int64_t head_line_ = 0, head_indent_ = 0;
  // A '}' at the start of its line that closed a block indented deeper and
  // lined up with the block around it: where a '}' may have gone missing.
  struct Suspect {
    int64_t block = 0, outer = 0;
    int64_t close_line = 0;
  };
  std::vector<Suspect> suspects_;
  // A '}' at its line's start that closed a block other than a namespace,
  // with no suspect made of it yet: a comment after it may name what it
  // was meant to close ("}  // namespace x"), and a type's body closed with
  // nothing after it was not the one closed.
  const char* said_closed_ = nullptr;
  Suspect said_;
  bool said_type_ = false;  // it closed a type's body
};

template <>
inline constexpr bool kReadsMarkers<CStructureWatch> = false;

}  // namespace nestmark

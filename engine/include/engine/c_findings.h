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
    if (hash_) DirectiveEnd(e);
  }
  void EndFile();

  std::vector<Finding> findings;

 private:
  struct Place {
    int64_t line = 0, column = 0;
  };
  struct Branch {
    Place at;        // its directive
    int64_t change;  // of the depth, from the #if's
    bool skipped;    // an #if 0 group's: no C, nothing to compare
  };
  // What a chain's findings need of its branches, in the same memory
  // however long the chain: its first branch, the first that is C, the
  // first C one that changes the depth otherwise, and for the message the
  // changes of the first few C ones.
  struct Branches {
    static constexpr size_t kShown = 8;
    size_t count = 0, compared = 0;
    Branch zero{}, first{}, differs{};
    bool differ = false;
    std::string changes;  // " +1, 0", of the first kShown C branches
    void Add(const Branch& b);
  };
  // One conditional: its #if and the branches ended so far.
  struct Chain {
    Place at;
    int64_t start_depth = 0;
    std::string key;  // its directive and condition, blanks and comments out
    bool has_else = false;
    Branches branches;
    Place branch_at;  // of the branch under way
    bool branch_skipped = false;
    int64_t shift_at_branch = 0;  // shift_ when the branch began
  };
  Place Here(const char* at) const { return {line_, at - line_begin_ + 1}; }
  int64_t Depth() const;
  void DirectiveEnd(const char* e);
  void EndBranch(Chain& c);
  void EndChain(Chain& c);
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
  DirectiveAction action_ = DirectiveAction::kNone;
  DirectiveKind kind_ = DirectiveKind::kOther;
  BranchActivity activity_ = BranchActivity::kUnknown;
  std::string_view condition_;
  int64_t depth_before_ = 0;
  std::vector<Chain> chains_;  // open, outermost first
  // Conditionals with one branch that opened (or closed) blocks, by key:
  // the count left open and where the first of them was. A later one on
  // the same condition may close them (extern "C" { ... }).
  struct Pending {
    int64_t gap = 0;  // the first branch's change less the other's
    Place at;         // the first such conditional's branch that differs
    int64_t related = 0;
    std::string changes;  // the message's detail; empty: none to tell
  };
  std::map<std::string, Pending> pending_;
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

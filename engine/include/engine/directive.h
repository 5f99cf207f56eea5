// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Directive classification: what a preprocessor line asks of the branch
// states, by six case-sensitive keyword tests that look anywhere in the rest
// of the line.
#pragma once

#include <string_view>

namespace nestmark {

// kKeepRestore (C rules alone): a restore that first keeps the branch just
// ended, unless one is kept already, for the merge to carry out instead of
// the last branch.
enum class DirectiveAction { kNone, kFork, kRestore, kMerge, kKeepRestore };

// The action that `line` asks for: kNone unless its first byte after the
// leading whitespace is '#'. The line ends at its first NUL.
DirectiveAction ClassifyDirective(std::string_view line);

// The same for the rest of a directive line, the bytes after its '#'. The
// rest must be followed by kScanPadding readable bytes.
DirectiveAction ClassifyDirectiveRest(std::string_view rest);

// A directive by its name; #elifdef and #elifndef are kElif.
enum class DirectiveKind : unsigned char {
  kIf,
  kIfdef,
  kIfndef,
  kElif,
  kElse,
  kEndif,
  kOther,
};

// Whether the branch a directive begins is compiled. Only what the text
// alone tells is known (#if 0, #elif 0); the rest is kUnknown.
enum class BranchActivity : unsigned char { kUnknown, kActive, kInactive };

// The one place that decides a branch's activity from its directive and
// condition: what a configuration of known symbols would answer too.
BranchActivity KnownActivity(DirectiveKind kind, std::string_view condition);

// A directive line as the event stream tells it: the action taken by the
// rules of the walk, at the '#' `hash`, on the line [hash, end) without its
// line end. Its name, condition and activity are read when first asked for
// (the listing's own sinks never ask), the same for every sink.
class DirectiveLine {
 public:
  DirectiveLine(DirectiveAction action, const char* hash, const char* end)
      : action_(action), hash_(hash), end_(end) {}
  DirectiveAction action() const { return action_; }
  const char* hash() const { return hash_; }
  // Past the '#', or the digraph "%:" that C rules take for one.
  const char* after_hash() const { return hash_ + (*hash_ == '%' ? 2 : 1); }
  const char* end() const { return end_; }
  DirectiveKind kind() const {
    Read();
    return kind_;
  }
  // After the name, past blanks and comments, to the end of the line.
  std::string_view condition() const {
    Read();
    return {condition_, static_cast<size_t>(end_ - condition_)};
  }
  // Of the branch it begins; kUnknown for directives that begin none.
  BranchActivity activity() const {
    Read();
    return activity_;
  }
  // The same line with its branch's activity as a configuration answers.
  DirectiveLine WithActivity(BranchActivity a) const {
    Read();
    DirectiveLine d = *this;
    d.activity_ = a;
    d.configured_ = true;
    return d;
  }
  // Whether a configuration answered activity(), not the text alone.
  bool configured() const { return configured_; }

 private:
  void Read() const {
    if (!read_) ReadName();
  }
  void ReadName() const;
  DirectiveAction action_;
  const char* hash_;
  const char* end_;
  mutable bool read_ = false;
  bool configured_ = false;
  mutable DirectiveKind kind_ = DirectiveKind::kOther;
  mutable BranchActivity activity_ = BranchActivity::kUnknown;
  mutable const char* condition_ = nullptr;
};

}  // namespace nestmark

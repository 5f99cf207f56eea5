// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Which branches a configuration compiles: each conditional's branches
// answered in the order the file gives them, with the file's own #define
// and #undef lines on the way, and the lines the configuration rules out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/configuration.h"
#include "engine/directive.h"
#include "engine/events.h"

namespace nestmark {

enum class CDirective;  // engine/c_splitter.h

class ConfiguredActivity {
 public:
  // `known` must outlive this.
  explicit ConfiguredActivity(const Configuration& known) : file_(&known) {}

  void BeginFile();
  // The activity of the branch that directive line `d` begins (kUnknown
  // for a line that begins none); a #define or #undef is learnt.
  BranchActivity Directive(const DirectiveLine& d);
  // Of the lines from here on: kInactive where some enclosing branch is
  // ruled out, kActive where every one is compiled.
  BranchActivity Live() const {
    return frames_.empty() ? BranchActivity::kActive : frames_.back().live;
  }
  // Of the directive line just read: a conditional's own lines belong to
  // the branch that holds the conditional.
  BranchActivity LineLive() const { return line_live_; }
  // The last condition read divided by zero in some build.
  bool DivisionByZero() const { return division_by_zero_; }
  // Why the branch the last directive began has activity `a`, for a
  // reader: "compiled: CONFIG_SMP=1 from .config". Empty for a line that
  // begins no branch. Valid only while that directive's line is read.
  std::string Why(BranchActivity a) const;
  // What is known at this point: the given symbols under the file's own
  // lines read so far.
  const Configuration& Known() const { return file_; }

 private:
  // The file's own #define and #undef lines kept with their values.
  static constexpr size_t kKeptDefines = 1024;
  struct Frame {
    BranchActivity outer;    // of the branch that holds the conditional
    bool taken = false;      // a test known true: the rest are not
    bool maybe = false;      // a branch perhaps compiled
    BranchActivity live;     // of the lines in the current branch
  };
  BranchActivity Test(std::string_view condition);
  // The branch's own test: an #if's or #elif's condition, or the name of an
  // #ifdef and its kin.
  BranchActivity OwnTest(CDirective kind, const char* rest, const char* end);
  void Learn(const char* rest, const char* end, bool define);
  void NoteCause(const Frame& f, CDirective kind, const char* rest,
                 const char* end);
  // The branch's activity, its conditional's state updated.
  BranchActivity Enter(Frame& f, BranchActivity own);

  Configuration file_;  // the file's own lines over the given ones
  std::vector<Frame> frames_;
  // What decided the last directive's branch, for Why().
  enum class Cause : unsigned char {
    kNone,     // it begins no branch
    kOuter,    // it lies in a branch ruled out
    kTaken,    // an earlier branch is known compiled
    kElse,     // an #else: the earlier branches decide
    kTest,     // its own test, `tested_`
  } cause_ = Cause::kNone;
  bool maybe_before_ = false;  // an earlier branch is perhaps compiled
  std::string_view tested_;
  BranchActivity line_live_ = BranchActivity::kActive;
  bool division_by_zero_ = false;
};

// A stream's directives answered by a configuration on their way to
// `sink`, and the lines it rules out kept as [first, last] ranges. With no
// configuration every event passes as it came.
template <EventSink S>
class Configured {
 public:
  // `keep_lines`: whether inactive_lines() is kept (a watch needs only
  // the branches).
  Configured(S& sink, const Configuration& known, bool keep_lines = true)
      : sink_(sink),
        on_(known.given()),
        keep_lines_(on_ && keep_lines),
        activity_(known) {}

  void BeginFile(std::string_view path, const ListState& state) {
    activity_.BeginFile();
    inactive_.clear();
    divisions_by_zero_.clear();
    sink_.BeginFile(path, state);
  }
  void Dropped(const char* b, const char* e) { sink_.Dropped(b, e); }
  void LineStart(const char* b, int64_t number, int64_t offset) {
    line_ = number;
    directive_ = false;
    sink_.LineStart(b, number, offset);
  }
  void Directive(const DirectiveLine& d) {
    if (!on_) {
      sink_.Directive(d);
      return;
    }
    directive_ = true;
    const BranchActivity a = activity_.Directive(d);
    if (activity_.DivisionByZero()) divisions_by_zero_.push_back(line_);
    sink_.Directive(d.WithActivity(a));
  }
  void Piece(std::string_view marker, const char* b, const char* e) {
    sink_.Piece(marker, b, e);
  }
  void Opened(const char* at) { sink_.Opened(at); }
  void Closed(const char* at) { sink_.Closed(at); }
  void CommentOpened(const char* at) { sink_.CommentOpened(at); }
  void Note(NoteKind what, const char* at) { sink_.Note(what, at); }
  void LineEnd(const char* e) {
    if (keep_lines_) {
      const BranchActivity live =
          directive_ ? activity_.LineLive() : activity_.Live();
      if (live == BranchActivity::kInactive) {
        if (!inactive_.empty() && inactive_.back().second == line_ - 1)
          inactive_.back().second = line_;
        else
          inactive_.push_back({line_, line_});
      }
    }
    sink_.LineEnd(e);
  }
  void EndFile() { sink_.EndFile(); }

  // Of the file being listed, valid until the next BeginFile.
  const std::vector<std::pair<int64_t, int64_t>>& inactive_lines() const {
    return inactive_;
  }
  const std::vector<int64_t>& divisions_by_zero() const {
    return divisions_by_zero_;
  }
  // For sinks that explain the answers: read during Directive.
  const ConfiguredActivity& activity() const { return activity_; }

 private:
  S& sink_;
  const bool on_;
  const bool keep_lines_;
  ConfiguredActivity activity_;
  std::vector<std::pair<int64_t, int64_t>> inactive_;
  std::vector<int64_t> divisions_by_zero_;
  int64_t line_ = 0;
  bool directive_ = false;
};

template <class S>
inline constexpr bool kReadsMarkers<Configured<S>> = kReadsMarkers<S>;

}  // namespace nestmark

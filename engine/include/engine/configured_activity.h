// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Which branches a configuration compiles: each conditional's branches
// answered in the order the file gives them, with the file's own #define
// and #undef lines on the way, and the lines the configuration rules out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/configuration.h"
#include "engine/diagnostics.h"
#include "engine/directive.h"
#include "engine/events.h"

namespace nestmark {

enum class CDirective;  // engine/c_splitter.h

class ConfiguredActivity {
 public:
  // `known` must outlive this.
  explicit ConfiguredActivity(const Configuration& known) : file_(&known) {
    file_.set_limit(kKeptDefines);
  }

  // The same kept for another source, over `known` (which must outlive it).
  void Rebase(const Configuration& known) { file_.set_base(&known); }
  void BeginFile();
  // The activity of the branch that directive line `d` begins (kUnknown
  // for a line that begins none); a #define or #undef is learnt. A line
  // continued by backslash-newline is answered at the directive's last
  // line: until then Joining() holds and this gives kUnknown.
  BranchActivity Directive(const DirectiveLine& d);
  bool Joining() const { return joining_; }
  // The next line [b, e) of the directive under way. At its last it returns
  // true and the directive is answered: Answer(), Joined().
  bool Continue(const char* b, const char* e);
  BranchActivity Answer() const { return answer_; }
  // The directive under way or just answered, from its '#', its lines
  // joined without the backslash-newlines (a directive of one line: empty).
  std::string_view Joined() const { return joined_; }
  // Of the lines from here on: kInactive where some enclosing branch is
  // ruled out, kActive where every one is compiled.
  BranchActivity Live() const {
    return frames_.empty() ? BranchActivity::kActive : frames_.back().live;
  }
  // Of the directive's own lines: a conditional's own lines belong to the
  // branch that holds the conditional.
  BranchActivity LineLive() const { return line_live_; }
  // The last directive answered divided by zero in some build.
  bool DivisionByZero() const { return division_by_zero_; }
  // Why the branch the last directive answered has activity `a`, for a
  // reader: "compiled: CONFIG_SMP=1 from .config". Empty for a line that
  // begins no branch. Valid only until the next directive is read.
  std::string Why(BranchActivity a) const;
  // What is known at this point: the given symbols under the file's own
  // lines read so far.
  const Configuration& Known() const { return file_; }

 private:
  // The file's own #define and #undef lines kept with their values.
  static constexpr size_t kKeptDefines = 1024;
  // A directive joined past this is read as unknown.
  static constexpr size_t kLongestJoined = size_t{1} << 16;
  struct Frame {
    BranchActivity outer;    // of the branch that holds the conditional
    bool taken = false;      // a test known true: the rest are not
    bool maybe = false;      // a branch perhaps compiled
    BranchActivity live;     // of the lines in the current branch
  };
  // The directive [hash, end), whole; `readable`: not cut short.
  BranchActivity Act(const char* hash, const char* end, bool readable);
  BranchActivity Test(std::string_view condition);
  // The branch's own test: an #if's or #elif's condition, or the name of an
  // #ifdef and its kin.
  BranchActivity OwnTest(CDirective kind, const char* rest, const char* end);
  void Learn(const char* rest, const char* end, bool define, bool readable);
  void NoteCause(const Frame& f, CDirective kind, const char* rest,
                 const char* end);
  // The branch's activity, its conditional's state updated.
  BranchActivity Enter(Frame& f, BranchActivity own);

  Configuration file_;  // the file's own lines over the given ones
  std::vector<Frame> frames_;
  // What decided the last directive's branch, for Why().
  enum class Cause : unsigned char {
    kNone,   // it begins no branch
    kOuter,  // it lies in a branch ruled out
    kTaken,  // an earlier branch is known compiled
    kElse,   // an #else: the earlier branches decide
    kTest,   // its own test, `tested_`
  } cause_ = Cause::kNone;
  bool maybe_before_ = false;  // an earlier branch is perhaps compiled
  std::string_view tested_;
  BranchActivity line_live_ = BranchActivity::kActive;
  bool division_by_zero_ = false;
  bool joining_ = false;
  bool cut_ = false;  // the joined text passed kLongestJoined
  std::string joined_;
  BranchActivity answer_ = BranchActivity::kUnknown;
};

// A stream's directives answered by a configuration on their way to
// `sink`, and the lines it rules out kept as [first, last] ranges. With no
// configuration every event passes as it came. A directive continued over
// lines goes on as unknown, and a sink with DirectiveAnswered(activity,
// text) is told its answer and whole text at its last line, before LineEnd.
template <EventSink S>
class Configured {
 public:
  // `keep_lines`: whether inactive_lines() is kept (a watch needs only
  // the branches).
  Configured(S& sink, const Configuration& known, bool keep_lines = true)
      : sink_(sink),
        known_(known),
        on_(known.given()),
        keep_lines_(on_ && keep_lines),
        own_(std::in_place, known),
        activity_(*own_) {}
  // With `activity` kept from one source to the next by its owner, which
  // spares remaking what it holds.
  Configured(S& sink, ConfiguredActivity& activity, const Configuration& known,
             bool keep_lines = true)
      : sink_(sink),
        known_(known),
        on_(known.given()),
        keep_lines_(on_ && keep_lines),
        activity_(activity) {
    activity_.Rebase(known);
  }

  void BeginFile(std::string_view path, const ListState& state) {
    if constexpr (requires { sink_.UseConfiguration(&known_); })
      if (on_) sink_.UseConfiguration(&known_);
    activity_.BeginFile();
    inactive_.clear();
    divisions_by_zero_.clear();
    sink_.BeginFile(path, state);
  }
  void Dropped(const char* b, const char* e) { sink_.Dropped(b, e); }
  void LineStart(const char* b, int64_t number, int64_t offset) {
    line_ = number;
    line_begin_ = b;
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
    line_live_ = activity_.LineLive();
    if (activity_.Joining()) {
      joined_line_ = line_;
    } else if (activity_.DivisionByZero()) {
      divisions_by_zero_.push_back(line_);
    }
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
    // A directive's lines, its continued ones too, live as it does.
    const bool own = directive_ || activity_.Joining();
    if (activity_.Joining() && line_ != joined_line_ &&
        activity_.Continue(line_begin_, e)) {
      if (activity_.DivisionByZero()) divisions_by_zero_.push_back(joined_line_);
      // Told before the line ends, as a directive is before it acts.
      if constexpr (requires { sink_.DirectiveAnswered(activity_.Answer(),
                                                       activity_.Joined()); })
        sink_.DirectiveAnswered(activity_.Answer(), activity_.Joined());
    }
    if (keep_lines_) {
      const BranchActivity live = own ? line_live_ : activity_.Live();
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
  const Configuration& known_;
  const bool on_;
  const bool keep_lines_;
  std::optional<ConfiguredActivity> own_;
  ConfiguredActivity& activity_;
  std::vector<std::pair<int64_t, int64_t>> inactive_;
  std::vector<int64_t> divisions_by_zero_;
  int64_t line_ = 0;
  const char* line_begin_ = nullptr;
  int64_t joined_line_ = 0;  // where the directive being joined began
  BranchActivity line_live_ = BranchActivity::kActive;
  bool directive_ = false;
};

template <class S>
inline constexpr bool kReadsMarkers<Configured<S>> = kReadsMarkers<S>;

// The division-by-zero findings of conditions on `lines`, each put before
// the first of `findings` on a later line.
void AddDivisionFindings(const std::vector<int64_t>& lines,
                         std::vector<Finding>& findings);

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Block numbering state: which brace blocks are open and their numbers, and
// the branch states that preprocessor conditionals fork, restore and merge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace nestmark {

// One block-number stack with its running count. Every block opened takes the
// next number of the count, so a number tells the order of opening, not the
// level. Depth is opens minus closes and may go below 0 when a file closes
// more blocks than it opened; levels at or below 0 are never shown.
class BraStake {
 public:
  BraStake();
  BraStake(const BraStake& other);
  BraStake& operator=(const BraStake& other);
  BraStake(BraStake&&) noexcept = default;
  BraStake& operator=(BraStake&&) noexcept = default;

  void OpenBlock();
  void CloseBlock();

  // The marker text: for each open block, outermost first, its number in
  // decimal followed by `marker`. The view stays valid until the state
  // changes.
  std::string_view FormatMarker(unsigned char marker) {
    if (Depth <= 0) return {};
    if (valid_ == Depth && marker == text_char_)
      return {text_.data(), ends_[static_cast<size_t>(valid_)]};
    return Rebuild(marker);
  }

  // Levels[k] for k from 1 to Depth is the number of the open block at level
  // k; Levels[0] takes a number opened while Depth was -1. Entries above
  // Depth carry no meaning.
  std::vector<int64_t> Levels;
  int64_t Counter = 0;
  int64_t Depth = 0;

 private:
  void CopyFrom(const BraStake& other);
  std::string_view Rebuild(unsigned char marker);

  // The marker text is kept incrementally: text_ begins with levels
  // 1..valid_ for marker character text_char_, and ends_[k] is the length of
  // the text up to level k.
  // Opening a level costs one number's formatting, closing one costs O(1).
  std::string text_;
  std::vector<size_t> ends_;
  int64_t valid_ = 0;
  unsigned char text_char_ = 0;
};

// The branch states of one source file: slot 0 for the code outside any
// conditional, one slot more for every fork that is still open. Slots 0 to
// Current are in use. A fork, restore or merge gives a slot the state it
// copies by sharing it; a shared state is copied only when it is about to
// change, so conditionals cost memory only for the branches that differ.
class BStakes {
 public:
  BStakes();

  // Back to a new set: Current 0 and a fresh state in slot 0.
  void Reset();

  void OpenBlock() { Own().OpenBlock(); }
  void CloseBlock() { Own().CloseBlock(); }
  std::string_view FormatMarker(unsigned char marker) {
    return States[static_cast<size_t>(Current)]->FormatMarker(marker);
  }
  const BraStake& Active() const {
    return *States[static_cast<size_t>(Current)];
  }

  // Reacts to one input line (up to its first NUL): a directive line whose
  // rest holds a conditional keyword forks, restores or merges.
  void TrackDirective(std::string_view line);

  enum class Action { kNone, kFork, kRestore, kMerge };
  // The action that `line` asks for, by the keyword tests alone.
  static Action Classify(std::string_view line);
  // The same for the rest of a directive line, after its '#', followed by
  // kScanPadding readable bytes.
  static Action ClassifyRest(std::string_view rest);

  void Act(Action action);
  void Fork();
  void Restore();
  void Merge();

  std::vector<std::shared_ptr<BraStake>> States;
  int64_t Current = 0;

 private:
  // The active state, made this slot's own before it changes.
  BraStake& Own() {
    std::shared_ptr<BraStake>& s = States[static_cast<size_t>(Current)];
    if (s.use_count() > 1) s = std::make_shared<BraStake>(*s);
    return *s;
  }
};

// The C-locale whitespace test on 8-bit characters: bytes 9 to 13 and 32.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Block numbering state: which brace blocks are open and their numbers, and
// the branch states that preprocessor conditionals fork, restore and merge.
//
// A stack of open blocks is a chain of immutable nodes, innermost first, that
// states share: a copy shares the whole chain, an open adds one node in front
// of it and a close steps back to the node below. Forks, restores and merges
// thus cost O(1) and memory follows the blocks open, however many branch
// states see them. Nodes are counted without atomics: a state and all its
// copies belong to one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/directive.h"
#include "engine/scan.h"

namespace nestmark {

namespace block_detail {

// One open block: its number, its level (1 for the outermost) and the block
// it is open in.
struct Node {
  int64_t number;
  int64_t level;
  const Node* parent;  // one reference held
  mutable uint64_t refs;
};

inline const Node* Retain(const Node* n) {
  if (n) ++n->refs;
  return n;
}

// Nodes come from and go back to a small per-thread cache, since blocks
// open and close on nearly every line.
const Node* NewNode(int64_t number, int64_t level, const Node* parent);
void FreeNode(const Node* n);
// Frees the calling thread's cache; a thread that listed calls it before
// it ends.
void ReleaseThreadNodes();

// Drops one reference; a chain that nothing holds any more goes node by
// node, without recursion.
inline void Release(const Node* n) {
  while (n && --n->refs == 0) {
    const Node* up = n->parent;
    FreeNode(n);
    n = up;
  }
}

}  // namespace block_detail

// Appends `number` in decimal and then `marker`: one level of a marker text.
void AppendLevel(std::string& out, int64_t number, unsigned char marker);

// One block-number stack with its running count. Every block opened takes the
// next number of the count, so a number tells the order of opening, not the
// level. Depth is opens minus closes and may go below 0 when a file closes
// more blocks than it opened; a block opened at a level at or below 0 uses up
// its number but is never shown.
class BraStake {
 public:
  BraStake() = default;
  BraStake(const BraStake& other) : counter_(other.counter_), top_(other.top_) {
    block_detail::Retain(Top());
  }
  BraStake& operator=(const BraStake& other) {
    block_detail::Retain(other.Top());
    block_detail::Release(Top());
    counter_ = other.counter_;
    top_ = other.top_;
    return *this;
  }
  BraStake(BraStake&& other) noexcept
      : counter_(other.counter_), top_(other.top_) {
    other.top_ = kEmpty;
  }
  BraStake& operator=(BraStake&& other) noexcept {
    if (this != &other) {
      block_detail::Release(Top());
      counter_ = other.counter_;
      top_ = other.top_;
      other.top_ = kEmpty;
    }
    return *this;
  }
  ~BraStake() { block_detail::Release(Top()); }

  void OpenBlock();
  // With `floored` (a floor at depth 0), a close with no block open closes
  // nothing and is counted there instead.
  void CloseBlock(int64_t* floored = nullptr);

  // The last block number given out in this state; 0 when none has been.
  int64_t Counter() const { return counter_; }
  // The nesting level: 0 when no block is open, below 0 after extra closes.
  int64_t Depth() const {
    const block_detail::Node* top = Top();
    return top ? top->level : -static_cast<int64_t>(top_ >> 1);
  }
  // The number of the innermost open block, 0 when none is open.
  int64_t Innermost() const {
    const block_detail::Node* top = Top();
    return top ? top->number : 0;
  }
  // The numbers of the open blocks, outermost first (levels 1 to Depth).
  std::vector<int64_t> Levels() const;
  // Calls f(number) for each open block, innermost first.
  template <class F>
  void EachLevelInward(F&& f) const {
    for (const block_detail::Node* n = Top(); n; n = n->parent) f(n->number);
  }

  // The marker text: for each open block, outermost first, its number in
  // decimal followed by `marker`. Built afresh on every call; BStakes keeps
  // the active state's text up to date instead.
  std::string FormatMarker(unsigned char marker) const;

 private:
  friend class MarkerText;
  friend class BStakes;
  // With a block open, top_ is its node, whose level is the depth; else it
  // holds -depth shifted up by one with the low bit set (nodes are aligned,
  // so their addresses never have it). Every branch state of a file has one,
  // which is why a state is kept to two words.
  static constexpr uintptr_t kEmpty = 1;  // depth 0
  static uintptr_t AtDepth(int64_t depth) {
    return static_cast<uintptr_t>(-depth) << 1 | 1;
  }
  const block_detail::Node* Top() const {
    return top_ & 1 ? nullptr
                    : reinterpret_cast<const block_detail::Node*>(top_);
  }

  int64_t counter_ = 0;
  uintptr_t top_ = kEmpty;
};

// The marker text of one state, kept from call to call: the levels that the
// state shares with the one formatted before are not formatted again, so an
// open costs one number's formatting and a close, fork, restore or merge
// none.
class MarkerText {
 public:
  MarkerText() : text_(kScanPadding, '\0') {}
  MarkerText(const MarkerText&) = default;
  MarkerText& operator=(const MarkerText&) = default;
  ~MarkerText() { Clear(); }

  // The view stays valid until the next call or Clear(). Every text is
  // followed by kScanPadding readable bytes, for the writer's block moves.
  std::string_view Of(const BraStake& s, unsigned char marker) {
    const block_detail::Node* top = s.Top();
    if (top == top_ && marker == char_) return {text_.data(), length_};
    if (marker == char_ && top) {
      const size_t level = static_cast<size_t>(top->level);
      // A close: the text kept already holds the state's levels.
      if (level <= valid_ && nodes_[level].n == top) {
        top_ = top;
        length_ = ends_[level];
        valid_ = level;
        return {text_.data(), length_};
      }
    }
    return Rebuild(s, marker);
  }
  void Clear();

 private:
  // A node reference that the text holds, so that no node it names is freed
  // and its address taken by another while the text is kept.
  struct Ref {
    const block_detail::Node* n = nullptr;
    Ref() = default;
    Ref(const Ref& o) : n(block_detail::Retain(o.n)) {}
    Ref& operator=(const Ref& o) {
      Set(o.n);
      return *this;
    }
    ~Ref() { block_detail::Release(n); }
    void Set(const block_detail::Node* m) {
      block_detail::Retain(m);
      block_detail::Release(n);
      n = m;
    }
  };
  std::string_view Rebuild(const BraStake& s, unsigned char marker);

  // text_ is raw storage (its size a capacity): levels 1 to valid_ of the
  // text for char_, level k ending at ends_[k] and naming nodes_[k].
  std::string text_;
  std::vector<size_t> ends_;
  std::vector<Ref> nodes_;
  std::vector<const block_detail::Node*> path_;  // scratch for Rebuild
  size_t valid_ = 0;
  size_t length_ = 0;
  const block_detail::Node* top_ = nullptr;  // the node formatted last
  unsigned char char_ = 0;
};

// The branch states of one source file: slot 0 for the code outside any
// conditional, one slot more for every fork that is still open. Slots 0 to
// Current are in use.
class BStakes {
 public:
  using Action = DirectiveAction;

  BStakes() : states_(1) {}
  BStakes(const BStakes&) = delete;
  BStakes& operator=(const BStakes&) = delete;
  ~BStakes() { DropBuried(); }

  // Back to a new set: Current 0 and a fresh state in slot 0.
  void Reset();

  void OpenBlock() { states_.back().OpenBlock(); }
  void CloseBlock() { states_.back().CloseBlock(floored_at_); }
  // With a floor (C rules), a close at depth 0 closes nothing and the
  // depth stays 0, as a compiler carries on after a stray '}'; without
  // one (the listing's rules) the depth goes below 0. Kept over Reset.
  void SetFloor(bool floor) { floored_at_ = floor ? &floored_ : nullptr; }
  // The closes the floor stopped since Reset, in every branch.
  int64_t Floored() const { return floored_; }
  std::string_view FormatMarker(unsigned char marker) {
    return marker_.Of(states_.back(), marker);
  }
  const BraStake& Active() const { return states_.back(); }
  // The index of the active slot.
  int64_t Current() const {
    return static_cast<int64_t>(buried_count_ + states_.size()) - 1;
  }

  // Reacts to one input line (up to its first NUL): a directive line whose
  // rest holds a conditional keyword forks, restores or merges.
  void TrackDirective(std::string_view line) { Act(ClassifyDirective(line)); }
  void Act(Action action) {
    switch (action) {
      case Action::kFork: Fork(); break;
      case Action::kRestore: Restore(); break;
      case Action::kKeepRestore: KeepRestore(); break;
      case Action::kMerge: Merge(); break;
      case Action::kNone: break;
    }
  }

  // Fork: a new slot that starts as a copy of the active state. Restore: the
  // active slot starts again from the state below it. Merge: the active
  // state replaces the one below and its slot goes. With only slot 0 in use
  // a restore or merge has nothing to act on and changes nothing.
  void Fork() {
    if (states_.size() == 2 * kWindow) Bury(kWindow);
    states_.push_back(states_.back());
    const size_t slot = static_cast<size_t>(Current());
    if (kept_.size() > slot) kept_[slot].reset();
  }
  void Restore() {
    if (!Below()) return;
    states_.back() = states_[states_.size() - 2];
  }
  void Merge() {
    if (!Below()) return;
    const size_t slot = static_cast<size_t>(Current());
    if (kept_.size() > slot && kept_[slot]) {
      // The branch kept by a KeepRestore goes on instead of the last.
      states_[states_.size() - 2] = std::move(*kept_[slot]);
      kept_[slot].reset();
    } else {
      states_[states_.size() - 2] = std::move(states_.back());
    }
    states_.pop_back();
  }
  void KeepRestore() {
    if (!Below()) return;
    const size_t slot = static_cast<size_t>(Current());
    if (kept_.size() <= slot) kept_.resize(slot + 1);
    if (!kept_[slot]) kept_[slot] = states_.back();
    Restore();
  }

 private:
  // The slots far below the active one are only read again once the
  // conditionals above them end, and an #elif chain under the listing's
  // rules keeps a slot for each #elif: they are kept packed and unpacked
  // kWindow at a time as the active slot comes down. A packed slot is
  // written as the change from the slot below it (the levels that differ),
  // so most slots of an #elif chain cost a byte at any depth; the nodes of the
  // highest packed slot alone are kept, in buried_top_, and each slot below
  // is rebuilt from the one above it as it is unpacked.
  static constexpr size_t kWindow = 64;
  // Whether a slot below the active one is in use, unpacked.
  bool Below() {
    if (states_.size() == 1 && buried_count_ > 0)
      Unbury(std::min(kWindow, buried_count_));
    return states_.size() > 1;
  }
  // Packs the lowest n unpacked slots, or unpacks the highest n packed ones
  // (below those unpacked).
  void Bury(size_t n);
  void Unbury(size_t n);
  // Lets every packed slot go.
  void DropBuried();

  std::vector<BraStake> states_;  // the slots from buried_count_ up
  // The packed slots, lowest first, each the change from the one below it
  // (the lowest from a fresh state), each read from its end; the records'
  // form is set out beside Bury.
  std::deque<unsigned char> buried_;  // grows without copying
  size_t buried_count_ = 0;
  BraStake buried_top_;  // the highest packed slot; fresh when none is
  // Per slot, the branch a KeepRestore kept for its merge (C rules).
  std::vector<std::optional<BraStake>> kept_;
  MarkerText marker_;  // of the active state
  int64_t floored_ = 0;
  int64_t* floored_at_ = nullptr;  // &floored_ with a floor
};

// The C-locale whitespace test on 8-bit characters: bytes 9 to 13 and 32.
inline bool IsSpace(unsigned char c) { return c == ' ' || (c >= 9 && c <= 13); }

}  // namespace nestmark

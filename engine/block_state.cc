// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/block_state.h"

#include <algorithm>
#include <charconv>

namespace nestmark {

using block_detail::Node;

namespace block_detail {

namespace {

// Freed nodes, linked through their parent field; at most kKeep of them.
// Plain words, with no destructor for the thread to register on first use:
// a registration that finds no memory ends the process, uncaught.
// ReleaseThreadNodes gives them back.
constexpr size_t kKeep = 4096;
thread_local Node* cache_head = nullptr;
thread_local size_t cache_size = 0;

}  // namespace

const Node* NewNode(int64_t number, int64_t level, const Node* parent) {
  if (Node* n = cache_head) {
    cache_head = const_cast<Node*>(n->parent);
    --cache_size;
    *n = Node{number, level, parent, 1};
    return n;
  }
  return new Node{number, level, parent, 1};
}

void FreeNode(const Node* n) {
  if (cache_size == kKeep) {
    delete n;
    return;
  }
  Node* m = const_cast<Node*>(n);
  m->parent = cache_head;
  cache_head = m;
  ++cache_size;
}

void ReleaseThreadNodes() {
  while (Node* n = cache_head) {
    cache_head = const_cast<Node*>(n->parent);
    delete n;
  }
  cache_size = 0;
}

}  // namespace block_detail

namespace {

// `n` in decimal at o (room for 20 digits and a sign), returning the end.
// Block numbers are positive and mostly short: those below 10000 are
// written without a call.
char* WriteDecimal(char* o, int64_t n) {
  if (static_cast<uint64_t>(n) >= 10000) return std::to_chars(o, o + 21, n).ptr;
  unsigned v = static_cast<unsigned>(n);
  const int length = v < 10 ? 1 : v < 100 ? 2 : v < 1000 ? 3 : 4;
  for (int i = length - 1; i > 0; --i, v /= 10)
    o[i] = static_cast<char>('0' + v % 10);
  o[0] = static_cast<char>('0' + v);
  return o + length;
}

}  // namespace

void AppendLevel(std::string& out, int64_t number, unsigned char marker) {
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  *end++ = static_cast<char>(marker);
  out.append(digits, end);
}

void BraStake::OpenBlock() {
  ++counter_;
  const Node* top = Top();
  const int64_t depth = (top ? top->level : Depth()) + 1;
  // Still at or below level 0: the number is used up, nothing is shown.
  if (depth < 1) {
    top_ = AtDepth(depth);
    return;
  }
  // The new node takes over this state's reference to the one below.
  top_ =
      reinterpret_cast<uintptr_t>(block_detail::NewNode(counter_, depth, top));
}

void BraStake::CloseBlock(int64_t* floored) {
  const Node* top = Top();
  if (!top) {
    if (floored && top_ == kEmpty)
      ++*floored;
    else
      top_ = AtDepth(Depth() - 1);
    return;
  }
  const Node* up = block_detail::Retain(top->parent);
  block_detail::Release(top);
  top_ = up ? reinterpret_cast<uintptr_t>(up) : kEmpty;
}

std::vector<int64_t> BraStake::Levels() const {
  std::vector<int64_t> levels;
  for (const Node* n = Top(); n; n = n->parent) levels.push_back(n->number);
  std::reverse(levels.begin(), levels.end());
  return levels;
}

std::string BraStake::FormatMarker(unsigned char marker) const {
  std::string out;
  for (int64_t number : Levels()) AppendLevel(out, number, marker);
  return out;
}

void MarkerText::Clear() {
  nodes_.clear();
  ends_.clear();
  valid_ = length_ = 0;
  top_ = nullptr;
  char_ = 0;
}

// Finds the innermost level that the state shares with the text kept, and
// formats only the levels above it.
std::string_view MarkerText::Rebuild(const BraStake& s, unsigned char marker) {
  const Node* top = s.Top();
  // An open: one level more than the text kept.
  if (marker == char_ && top && top->parent == top_ &&
      static_cast<size_t>(top->level) < nodes_.size() &&
      text_.size() >= ends_[valid_] + 22 + kScanPadding) {
    const size_t level = static_cast<size_t>(top->level);
    char* const base = text_.data();
    char* o = WriteDecimal(base + ends_[valid_], top->number);
    *o++ = static_cast<char>(marker);
    ends_[level] = static_cast<size_t>(o - base);
    nodes_[level].Set(top);
    valid_ = level;
    length_ = ends_[level];
    top_ = top;
    return {base, length_};
  }
  if (marker != char_) {
    char_ = marker;
    valid_ = 0;
  }
  path_.clear();
  const Node* n = s.Top();
  while (n && !(static_cast<size_t>(n->level) <= valid_ &&
                nodes_[static_cast<size_t>(n->level)].n == n)) {
    path_.push_back(n);
    n = n->parent;
  }
  size_t k = n ? static_cast<size_t>(n->level) : 0;
  const size_t depth = s.Top() ? static_cast<size_t>(s.Top()->level) : 0;
  if (nodes_.size() <= depth) {
    nodes_.resize(depth + 1 + depth / 2);
    ends_.resize(nodes_.size());
  }
  if (ends_.empty()) ends_.resize(1);
  ends_[0] = 0;
  // Each level needs at most 20 digits, a sign and the marker character.
  const size_t need = ends_[k] + (depth - k) * 22 + kScanPadding;
  if (text_.size() < need) text_.resize(std::max(need, 2 * text_.size()));
  char* const base = text_.data();
  char* o = base + ends_[k];
  for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
    ++k;
    o = WriteDecimal(o, (*it)->number);
    *o++ = static_cast<char>(marker);
    ends_[k] = static_cast<size_t>(o - base);
    nodes_[k].Set(*it);
  }
  valid_ = depth;
  length_ = ends_[depth];
  top_ = s.Top();
  return {base, length_};
}

namespace {

// Varints written to be read from their end: the last byte holds the lowest
// seven bits, and a set high bit says that more come before it.
void PutBackVarint(std::deque<unsigned char>& out, uint64_t v) {
  unsigned char bytes[10];
  int k = 0;
  do {
    bytes[k++] =
        static_cast<unsigned char>((v & 0x7f) | (v >= 0x80 ? 0x80 : 0));
    v >>= 7;
  } while (v);
  while (k > 0) out.push_back(bytes[--k]);
}

// Reads the varint that ends just before `at`, moving `at` to its start.
uint64_t GetBackVarint(const std::deque<unsigned char>& in, size_t& at) {
  uint64_t v = 0;
  for (int shift = 0;; shift += 7) {
    const unsigned char b = in[--at];
    v |= static_cast<uint64_t>(b & 0x7f) << shift;
    if (!(b & 0x80)) return v;
  }
}

uint64_t Zigzag(int64_t v) {
  return static_cast<uint64_t>(v) << 1 ^ (v < 0 ? ~uint64_t{0} : 0);
}
int64_t Unzigzag(uint64_t v) {
  return static_cast<int64_t>(v >> 1 ^ (~(v & 1) + 1));
}

// The record of a slot ends in one byte: with the high bit set, the short
// form: bit 6 one level popped from the slot below, bit 5 one level pushed,
// and the low five bits the count's growth; the one level popped, if any,
// is the slot below's last block opened, and both depths are 0 or more.
// With the high bit clear, before it come (each read from its end) the
// levels the two slots share, the slot below's depth (zigzag), the count's
// growth (zigzag), and the numbers of the slot below's levels above those
// shared, lowest first, each less the number of the level under it.
constexpr unsigned char kShort = 0x80;
constexpr unsigned char kPopped = 0x40;
constexpr unsigned char kPushed = 0x20;
constexpr uint64_t kShortGrowth = 32;

// The node of `n`'s chain at `level` (nullptr for level 0).
const Node* AtLevel(const Node* n, int64_t level) {
  while (n && n->level > level) n = n->parent;
  return n;
}

}  // namespace

void BStakes::Bury(size_t n) {
  for (size_t i = 0; i < n; ++i) {
    BraStake& s = states_[i];
    const BraStake& b = buried_top_;
    const int64_t db = b.Depth(), ds = s.Depth();
    const uint64_t growth =
        static_cast<uint64_t>(s.counter_) - static_cast<uint64_t>(b.counter_);
    // The levels shared, by value: nodes rebuilt by Unbury are equal to,
    // not the same as, the ones they stand for.
    int64_t shared =
        std::min(std::max<int64_t>(db, 0), std::max<int64_t>(ds, 0));
    const Node* x = AtLevel(b.Top(), shared);
    for (const Node* y = AtLevel(s.Top(), shared); x != y;
         x = x->parent, y = y->parent)
      if (x->number != y->number) shared = x->level - 1;
    const int64_t popped = std::max<int64_t>(db, 0) - shared;
    const int64_t pushed = std::max<int64_t>(ds, 0) - shared;
    if (db >= 0 && ds >= 0 && popped <= 1 && pushed <= 1 &&
        growth < kShortGrowth &&
        (popped == 0 || b.Top()->number == b.counter_)) {
      buried_.push_back(static_cast<unsigned char>(
          kShort | (popped ? kPopped : 0) | (pushed ? kPushed : 0) | growth));
    } else {
      // Highest first, so that they are read back lowest first.
      for (const Node* m = b.Top(); m && m->level > shared; m = m->parent)
        PutBackVarint(buried_, static_cast<uint64_t>(m->number) -
                                   static_cast<uint64_t>(
                                       m->parent ? m->parent->number : 0));
      PutBackVarint(buried_, Zigzag(static_cast<int64_t>(growth)));
      PutBackVarint(buried_, Zigzag(db));
      PutBackVarint(buried_, static_cast<uint64_t>(shared));
      buried_.push_back(0);
    }
    buried_top_ = std::move(s);
  }
  states_.erase(states_.begin(), states_.begin() + static_cast<ptrdiff_t>(n));
  buried_count_ += n;
}

void BStakes::Unbury(size_t n) {
  std::vector<BraStake> up(n);
  for (size_t i = n; i-- > 0;) {
    const BraStake& s = buried_top_;
    size_t at = buried_.size() - 1;
    const unsigned char head = buried_[at];
    int64_t shared, db;
    uint64_t growth;
    if (head & kShort) {
      shared = s.Depth() - (head & kPushed ? 1 : 0);
      db = shared + (head & kPopped ? 1 : 0);
      growth = head & (kShortGrowth - 1);
    } else {
      shared = static_cast<int64_t>(GetBackVarint(buried_, at));
      db = Unzigzag(GetBackVarint(buried_, at));
      growth = static_cast<uint64_t>(Unzigzag(GetBackVarint(buried_, at)));
    }
    BraStake b;
    b.counter_ =
        static_cast<int64_t>(static_cast<uint64_t>(s.counter_) - growth);
    const Node* top = block_detail::Retain(AtLevel(s.Top(), shared));
    if (head & kShort) {
      if (db > shared) top = block_detail::NewNode(b.counter_, db, top);
    } else {
      for (int64_t level = shared + 1; level <= db; ++level) {
        const uint64_t step = GetBackVarint(buried_, at);
        const uint64_t under = top ? static_cast<uint64_t>(top->number) : 0;
        top = block_detail::NewNode(static_cast<int64_t>(under + step), level,
                                    top);
      }
    }
    b.top_ = top ? reinterpret_cast<uintptr_t>(top) : BraStake::AtDepth(db);
    buried_.resize(at);
    up[i] = std::move(buried_top_);
    buried_top_ = std::move(b);
  }
  buried_count_ -= n;
  if (buried_count_ == 0) buried_.shrink_to_fit();
  states_.insert(states_.begin(), std::make_move_iterator(up.begin()),
                 std::make_move_iterator(up.end()));
}

void BStakes::DropBuried() {
  buried_.clear();
  buried_.shrink_to_fit();
  buried_count_ = 0;
  buried_top_ = BraStake();
}

void BStakes::Reset() {
  DropBuried();
  states_.clear();
  // A file that forked very often leaves a long vector behind; give it back
  // rather than carrying it into every later file.
  if (states_.capacity() > 1024) states_.shrink_to_fit();
  states_.emplace_back();
  kept_.clear();
  marker_.Clear();
  floored_ = 0;
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/block_state.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "engine/scan.h"

namespace nestmark {

BraStake::BraStake() : Levels(1, 0), ends_(1, 0) {}

BraStake::BraStake(const BraStake& other) { CopyFrom(other); }

BraStake& BraStake::operator=(const BraStake& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

// Copies only what carries meaning, so a fork costs time in proportion to
// the nesting depth. assign() keeps this state's capacity.
void BraStake::CopyFrom(const BraStake& other) {
  Counter = other.Counter;
  Depth = other.Depth;
  size_t used = other.Depth >= 0 ? static_cast<size_t>(other.Depth) + 1 : 1;
  Levels.assign(other.Levels.begin(), other.Levels.begin() + used);
  valid_ = other.valid_;
  text_char_ = other.text_char_;
  size_t valid = static_cast<size_t>(other.valid_);
  ends_.assign(other.ends_.begin(), other.ends_.begin() + valid + 1);
  text_.assign(other.text_, 0, other.ends_[valid]);
}

void BraStake::OpenBlock() {
  ++Counter;
  ++Depth;
  if (Depth < 0) return;  // still below the outermost level: nothing stored
  size_t k = static_cast<size_t>(Depth);
  if (Levels.size() <= k) Levels.resize(k + 1);
  Levels[k] = Counter;
}

void BraStake::CloseBlock() {
  if (Depth >= 0) Levels[static_cast<size_t>(Depth)] = 0;
  --Depth;
  if (valid_ > Depth) valid_ = Depth > 0 ? Depth : 0;
}

// Brings text_ up to the current depth, formatting only the levels that
// changed since it was last brought up to date.
std::string_view BraStake::Rebuild(unsigned char marker) {
  if (marker != text_char_) {
    text_char_ = marker;
    valid_ = 0;
  }
  const size_t depth = static_cast<size_t>(Depth);
  size_t k = static_cast<size_t>(valid_);
  if (ends_.size() <= depth) ends_.resize(depth + 1 + depth / 2);
  // text_ is raw storage: its size is a capacity, ends_ tell what is used.
  size_t need = ends_[k] + (depth - k) * 21;
  if (text_.size() < need) text_.resize(std::max(need, 2 * text_.size()));
  char* const base = text_.data();
  char* o = base + ends_[k];
  for (++k; k <= depth; ++k) {
    o = std::to_chars(o, o + 20, Levels[k]).ptr;
    *o++ = static_cast<char>(marker);
    ends_[k] = static_cast<size_t>(o - base);
  }
  valid_ = Depth;
  return {base, ends_[depth]};
}

BStakes::BStakes() : States{std::make_shared<BraStake>()} {}

void BStakes::Reset() {
  // A file that forked very often leaves a long vector behind; give it back
  // rather than carrying it into every later file.
  States.clear();
  if (States.capacity() > 1024) States.shrink_to_fit();
  States.push_back(std::make_shared<BraStake>());
  Current = 0;
}

void BStakes::Fork() {
  size_t next = static_cast<size_t>(Current) + 1;
  if (States.size() <= next) States.resize(next + 1);
  States[next] = States[next - 1];
  Current = static_cast<int64_t>(next);
}

// With no open conditional (only slot 0 in use) a restore or merge has
// nothing to act on and changes nothing.
void BStakes::Restore() {
  if (Current == 0) return;
  size_t cur = static_cast<size_t>(Current);
  States[cur] = States[cur - 1];
}

void BStakes::Merge() {
  if (Current == 0) return;
  size_t cur = static_cast<size_t>(Current);
  States[cur - 1] = std::move(States[cur]);
  States[cur].reset();
  --Current;
}

BStakes::Action BStakes::Classify(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsSpace(static_cast<unsigned char>(line[i]))) ++i;
  if (i == line.size() || line[i] != '#') return Action::kNone;
  std::string padded(line.substr(i + 1));
  padded.append(kScanPadding, '\0');
  return ClassifyRest({padded.data(), padded.size() - kScanPadding});
}

// The keyword tests in their fixed order, the first one found deciding:
// "ifdef", "if defined", "ifndef" fork; "else" restores; "endif" merges;
// "if" forks. One pass notes which keywords occur anywhere in the rest.
//
// Performance-critical on headers full of #define lines: only the places
// where "if", "el" or "en" begin are looked at closely.
BStakes::Action BStakes::ClassifyRest(std::string_view rest) {
  bool if_seen = false, else_seen = false, endif_seen = false;
  const char* const begin = rest.data();
  const char* const end = begin + rest.size();
  // Returns true when a fork of the first rank is found: nothing can
  // outrank it, so the search ends there.
  auto candidate = [&](const char* p) {
    std::string_view t(p, static_cast<size_t>(end - p));
    if (p[0] == 'i') {
      if_seen = true;
      return t.starts_with("ifdef") || t.starts_with("if defined") ||
             t.starts_with("ifndef");
    }
    if (t.starts_with("else")) else_seen = true;
    if (t.starts_with("endif")) endif_seen = true;
    return false;
  };
  const char* p = begin;
#if defined(__SSE2__)
  using namespace scan_detail;
  const __m128i i = _mm_set1_epi8('i'), f = _mm_set1_epi8('f');
  const __m128i e = _mm_set1_epi8('e'), l = _mm_set1_epi8('l'),
                n = _mm_set1_epi8('n');
  const char* const last = end - 1;  // every keyword has two bytes or more
  for (; p < last; p += 16) {
    __m128i a = Load(p);
    __m128i b = Load(p + 1);
    __m128i hit = _mm_or_si128(
        _mm_and_si128(_mm_cmpeq_epi8(a, i), _mm_cmpeq_epi8(b, f)),
        _mm_and_si128(
            _mm_cmpeq_epi8(a, e),
            _mm_or_si128(_mm_cmpeq_epi8(b, l), _mm_cmpeq_epi8(b, n))));
    for (unsigned mask = Clip(_mm_movemask_epi8(hit), p, last); mask != 0;
         mask &= mask - 1)
      if (candidate(p + __builtin_ctz(mask))) return Action::kFork;
  }
#else
  for (; end - p >= 2; ++p) {
    if ((p[0] == 'i' && p[1] == 'f') ||
        (p[0] == 'e' && (p[1] == 'l' || p[1] == 'n')))
      if (candidate(p)) return Action::kFork;
  }
#endif
  if (else_seen) return Action::kRestore;
  if (endif_seen) return Action::kMerge;
  if (if_seen) return Action::kFork;
  return Action::kNone;
}

void BStakes::TrackDirective(std::string_view line) {
  if (const void* nul = memchr(line.data(), 0, line.size()))
    line = line.substr(0, static_cast<const char*>(nul) - line.data());
  Act(Classify(line));
}

void BStakes::Act(Action action) {
  switch (action) {
    case Action::kFork: Fork(); break;
    case Action::kRestore: Restore(); break;
    case Action::kMerge: Merge(); break;
    case Action::kNone: break;
  }
}

}  // namespace nestmark

#include "engine/block_state.h"

#include <charconv>
#include <cstring>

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

std::string_view BraStake::FormatMarker(unsigned char marker) {
  if (Depth <= 0) return {};
  if (marker != text_char_) {
    text_char_ = marker;
    valid_ = 0;
  }
  size_t depth = static_cast<size_t>(Depth);
  if (ends_.size() <= depth) ends_.resize(depth + 1);
  text_.resize(ends_[static_cast<size_t>(valid_)]);
  for (size_t k = static_cast<size_t>(valid_) + 1; k <= depth; ++k) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, Levels[k]).ptr;
    *end++ = static_cast<char>(marker);
    text_.append(digits, end);
    ends_[k] = text_.size();
  }
  valid_ = Depth;
  return text_;
}

BStakes::BStakes() : States(1) {}

void BStakes::Reset() {
  // A file that forked very often leaves many slots behind; give them back
  // rather than carrying them into every later file.
  if (States.size() > 64) States.resize(64), States.shrink_to_fit();
  States[0] = BraStake();
  Current = 0;
}

void BStakes::Fork() {
  size_t next = static_cast<size_t>(Current) + 1;
  if (States.size() <= next) States.emplace_back();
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
  std::swap(States[cur - 1], States[cur]);
  --Current;
}

namespace {

bool Contains(std::string_view hay, std::string_view needle) {
  return memmem(hay.data(), hay.size(), needle.data(), needle.size()) !=
         nullptr;
}

}  // namespace

BStakes::Action BStakes::Classify(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && IsSpace(static_cast<unsigned char>(line[i]))) ++i;
  if (i == line.size() || line[i] != '#') return Action::kNone;
  std::string_view rest = line.substr(i + 1);
  // The keyword tests in their fixed order; the first one found decides.
  if (Contains(rest, "ifdef")) return Action::kFork;
  if (Contains(rest, "if defined")) return Action::kFork;
  if (Contains(rest, "ifndef")) return Action::kFork;
  if (Contains(rest, "else")) return Action::kRestore;
  if (Contains(rest, "endif")) return Action::kMerge;
  if (Contains(rest, "if")) return Action::kFork;
  return Action::kNone;
}

void BStakes::TrackDirective(std::string_view line) {
  if (const void* nul = memchr(line.data(), 0, line.size()))
    line = line.substr(0, static_cast<const char*>(nul) - line.data());
  switch (Classify(line)) {
    case Action::kFork: Fork(); break;
    case Action::kRestore: Restore(); break;
    case Action::kMerge: Merge(); break;
    case Action::kNone: break;
  }
}

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/c_condition.h"

#include <algorithm>
#include <cstring>

#include "engine/c_ident.h"
#include "engine/scan.h"

namespace nestmark {

namespace {

using c_detail::IsIdent;

// A number that is zero: 0, 00, 0x0, 0UL.
bool IsZeroNumber(std::string_view n) {
  // A `0x` prefix is skipped only if something follows it. Hex digits above 9 fail the suffix
  // loop, so `0x0F` is not zero, and `digit` rejects a number with a prefix and suffix but no
  // digits, such as `0xUL`.
  size_t i = 0;
  if (n.size() > 2 && n[0] == '0' && (n[1] | 0x20) == 'x') i = 2;
  bool digit = false;
  for (; i < n.size() && n[i] >= '0' && n[i] <= '9'; ++i) {
    if (n[i] != '0') return false;
    digit = true;
  }
  for (; i < n.size(); ++i)
    if ((n[i] | 0x20) != 'u' && (n[i] | 0x20) != 'l') return false;
  return digit;
}

// Primary asks this after IsZeroNumber has said no, so success there means nonzero. Forms such as
// `1.5` or `0b1` fail the suffix loop and end up as opaque text instead of a constant.
bool IsDecimalOrHexNumber(std::string_view n) {
  size_t i = 0;
  if (n.size() > 2 && n[0] == '0' && (n[1] | 0x20) == 'x') i = 2;
  size_t digits = 0;
  for (; i < n.size(); ++i) {
    const char c = static_cast<char>(n[i] | 0x20);
    if ((c >= '0' && c <= '9') ||
        (i > 1 && c >= 'a' && c <= 'f' && n[1] != '0'))
      ++digits;
    else
      break;
  }
  for (; i < n.size(); ++i)
    if ((n[i] | 0x20) != 'u' && (n[i] | 0x20) != 'l') return false;
  return digits > 0;
}

// Each step can be undone, so distinct inputs give distinct outputs. It finishes Hash, spreads
// hashes over the slots of NameSet and supplies the pseudo-random words in Ask.
uint64_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  return x ^ (x >> 33);
}

}  // namespace

void CConditions::Reset() {
  // Most files ask little: what they left is cleared, not remade.
  if (nodes_.capacity() > (size_t{1} << 16)) std::vector<Node>().swap(nodes_);
  // A Ref is an index into nodes_, so refs made before a Reset must not be used after it. The two
  // constants go in first, false at 0 and true at 1, and the first form made gets 2.
  nodes_.clear();
  nodes_.push_back({Op::kConst, 0, 0, 1});
  nodes_.push_back({Op::kConst, 1, 0, 1});
  atoms_.clear();
  // A file of many names leaves large tables: let them go (swapped out:
  // assigning {} would clear them and keep their size).
  if (atom_refs_.bucket_count() > 64) decltype(atom_refs_)().swap(atom_refs_);
  if (defined_.bucket_count() > 64) decltype(defined_)().swap(defined_);
  if (!atom_refs_.empty()) atom_refs_.clear();
  if (!defined_.empty()) defined_.clear();
  // Defined sets bits in this mask whenever it records a name in tested_, so a zero mask lets the
  // clearing be skipped.
  if (tested_shapes_ != 0) tested_.Clear();
  tested_shapes_ = 0;
}

CConditions::Ref CConditions::Make(Op op, int32_t a, int32_t b) {
  // Size counts a form as a tree: a subform used twice counts twice, although its node is shared.
  // Past the cap the form is replaced by a fresh unknown atom, which keeps later forms built on it
  // small but loses what it said.
  uint32_t size = 1;
  if (op == Op::kNot) size += nodes_[static_cast<size_t>(a)].size;
  if (op == Op::kAnd || op == Op::kOr)
    size += nodes_[static_cast<size_t>(a)].size +
            nodes_[static_cast<size_t>(b)].size;
  if (size > kMaxSize) return Unknown();
  nodes_.push_back({op, a, b, size});
  return static_cast<Ref>(nodes_.size() - 1);
}

CConditions::Ref CConditions::AtomRef(AtomKind kind, std::string text) {
  // The kind is part of the key, so `FOO` as a value and `defined(FOO)` are separate atoms. Equal
  // kind and text give the same ref, which is what makes repeated tests agree with each other in
  // Ask.
  std::string key =
      std::string(1, static_cast<char>('0' + static_cast<int>(kind))) + text;
  auto [it, fresh] = atom_refs_.try_emplace(std::move(key), 0);
  if (fresh) {
    atoms_.push_back({kind, std::move(text)});
    it->second = Make(Op::kAtom, static_cast<int32_t>(atoms_.size() - 1), 0);
  }
  return it->second;
}

CConditions::Ref CConditions::Folded(Ref f) {
  // Constants stay as they are. Any other form is hidden behind one atom of size 1, keyed by its
  // ref number, so folding the same ref again gives the same atom. Ask treats that atom as free
  // and does not look into stands_for.
  if (f == kTrue || f == kFalse) return f;
  const Ref r = AtomRef(AtomKind::kStands, std::to_string(f));
  atoms_[static_cast<size_t>(nodes_[static_cast<size_t>(r)].a)].stands_for = f;
  return r;
}

CConditions::Ref CConditions::Unknown() {
  // Each call makes a new atom outside atom_refs_, so two unknowns are independent and do not
  // cancel out. The node is pushed directly because Make itself falls back on this method.
  atoms_.push_back({AtomKind::kUnknown, std::string()});
  nodes_.push_back({Op::kAtom, static_cast<int32_t>(atoms_.size() - 1), 0, 1});
  return static_cast<Ref>(nodes_.size() - 1);
}

CConditions::Ref CConditions::Not(Ref a) {
  if (a == kFalse) return kTrue;
  if (a == kTrue) return kFalse;
  const Node& n = nodes_[static_cast<size_t>(a)];
  // Double negation is undone here, so a kNot node does not sit directly on another one.
  // IsNotDefined and IsUndefinedTest rely on that when they look one level down.
  if (n.op == Op::kNot) return n.a;
  return Make(Op::kNot, a, 0);
}

CConditions::Ref CConditions::And(Ref a, Ref b) {
  if (a == kFalse || b == kFalse) return kFalse;
  // Equality is by ref, not by meaning: two separately built copies of one form stay two operands.
  // Contradictions such as `A && !A` are not folded either; Ask finds them by trying values.
  if (a == kTrue || a == b) return b;
  if (b == kTrue) return a;
  return Make(Op::kAnd, a, b);
}

CConditions::Ref CConditions::Or(Ref a, Ref b) {
  if (a == kTrue || b == kTrue) return kTrue;
  if (a == kFalse || a == b) return b;
  if (b == kFalse) return a;
  return Make(Op::kOr, a, b);
}

// Eight bytes at a time: a header can define a hundred thousand names.
uint64_t CConditions::Hash(std::string_view name) {
  // The length goes into the seed because the last partial word is padded with zeros. The final `|
  // 1` keeps the result nonzero, since NameSet marks an empty slot with 0.
  uint64_t h = 0x9E3779B97F4A7C15ULL ^ name.size();
  size_t i = 0;
  for (; i + 8 <= name.size(); i += 8) {
    uint64_t w;
    memcpy(&w, name.data() + i, 8);
    h = (h ^ w) * 0xff51afd7ed558ccdULL;
    h ^= h >> 29;
  }
  uint64_t w = 0;
  // An empty name (a bare #ifndef) may have no bytes behind it at all.
  if (i < name.size()) memcpy(&w, name.data() + i, name.size() - i);
  return Mix(h ^ w) | 1;
}

bool CConditions::NameSet::Has(uint64_t h) const {
  // Without slots the mask would wrap round to the largest size_t and the first probe would read
  // out of bounds. Otherwise the probe ends, because Insert leaves at least half of the slots
  // empty.
  if (slots_.empty()) return false;
  const size_t mask = slots_.size() - 1;
  for (size_t i = Mix(h) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == h) return true;
    if (slots_[i] == 0) return false;
  }
}

void CConditions::NameSet::Insert(uint64_t h) {
  // The table stays at most half full and its size a power of two, as the mask requires. The first
  // insert makes 64 slots; with 32 names in, the next call grows it to 128. The old hashes are
  // inserted again, and that cannot trigger another growth.
  if (2 * (count_ + 1) > slots_.size()) {
    std::vector<uint64_t> old(std::max<size_t>(64, 2 * slots_.size()), 0);
    old.swap(slots_);
    count_ = 0;
    for (uint64_t o : old)
      if (o) Insert(o);
  }
  const size_t mask = slots_.size() - 1;
  for (size_t i = Mix(h) & mask;; i = (i + 1) & mask) {
    if (slots_[i] == h) return;
    if (slots_[i] == 0) {
      slots_[i] = h;
      ++count_;
      return;
    }
  }
}

void CConditions::NameSet::Clear() {
  // A large table is released, a small one zeroed and kept for the next file. After a release the
  // set is back to no slots, which Has and Insert both handle.
  if (slots_.size() > 4096)
    std::vector<uint64_t>().swap(slots_);
  else
    std::fill(slots_.begin(), slots_.end(), 0);
  count_ = 0;
}

CConditions::Ref CConditions::Defined(std::string_view name) {
  // What the file itself did to the name comes first: after Define or Undefine, the form stored
  // there is the answer. Otherwise the test is noted in tested_, so that a later Define knows the
  // name was asked about, and the name's atom is returned.
  if (!defined_.empty())
    if (auto it = defined_.find(std::string(name)); it != defined_.end())
      return it->second;
  tested_.Insert(Hash(name));
  tested_shapes_ |= name.empty() ? 1 : Shape(name);
  return AtomRef(AtomKind::kDefined, std::string(name));
}

bool CConditions::IsNotDefined(Ref f) const {
  // This looks at the shape alone: a negation directly over a kDefined atom. `!defined(A) && B`
  // does not qualify.
  const Node& n = nodes_[static_cast<size_t>(f)];
  if (n.op != Op::kNot) return false;
  const Node& atom = nodes_[static_cast<size_t>(n.a)];
  return atom.op == Op::kAtom &&
         atoms_[static_cast<size_t>(atom.a)].kind == AtomKind::kDefined;
}

bool CConditions::IsUndefinedTest(Ref f, std::string_view name) const {
  const Node& n = nodes_[static_cast<size_t>(f)];
  if (n.op != Op::kNot) return false;
  const Node& atom = nodes_[static_cast<size_t>(n.a)];
  if (atom.op != Op::kAtom) return false;
  const Atom& a = atoms_[static_cast<size_t>(atom.a)];
  if (a.kind != AtomKind::kDefined || a.text != name) return false;
  // The atom stands for the name's state before the file touched it. Once defined_ has an entry, a
  // negated atom no longer tells whether the name is undefined now, so the answer is no.
  return defined_.empty() || !defined_.count(std::string(name));
}

// A name the file defines before it ever asks about it is taken to be
// undefined until then: the file owns it (a flag such as NEED_EXTERN_C).
// Where no condition holds the #define, and nothing asked about the name
// before, nothing is kept: most names of a header are never asked about,
// and one asked about later is then as the atom reads it.
void CConditions::Define(std::string_view name, Ref where) {
  // Shape bits are a quick filter. They are set for a non-empty name when it is tested or stored,
  // so a miss means neither table has it; a hit may come from another name and needs the exact
  // lookups below.
  if (where == kTrue && (tested_shapes_ & Shape(name)) == 0) return;
  auto it = defined_.find(std::string(name));
  const bool tested = it == defined_.end() && tested_.Has(Hash(name));
  if (where == kTrue && it == defined_.end() && !tested) return;
  // Take `#define A` under a condition w. If A was tested before, its state becomes `w ||
  // defined(A)`; if not, it starts from false and becomes just w. With w true, a name tested
  // earlier becomes plain true.
  const Ref before = it != defined_.end() ? it->second
                     : tested ? AtomRef(AtomKind::kDefined, std::string(name))
                              : kFalse;
  tested_shapes_ |= Shape(name);
  defined_[std::string(name)] = Or(where, before);
}

void CConditions::Undefine(std::string_view name, Ref where) {
  const std::string key(name);
  auto it = defined_.find(key);
  // A name with no entry starts from its atom, whether tested or not, where Define may start from
  // false. Under a condition w the result is `!w && defined(X)`; with w true it is false, and that
  // is stored so later tests see it.
  const Ref before =
      it != defined_.end() ? it->second : AtomRef(AtomKind::kDefined, key);
  tested_shapes_ |= Shape(name);
  defined_[key] = And(Not(where), before);
}

CConditions::Ref CConditions::Parse(const char* p, const char* end) {
  // The tokens are views into the caller's text, valid while that text lives, and each Parse
  // replaces them. Atoms copy what they need, so the resulting form does not depend on the text.
  tokens_.clear();
  while (p < end) {
    const char c = *p;
    // A backslash counts as blank, so a condition continued over several lines reads as one.
    if (c == ' ' || (c >= 9 && c <= 13) || c == '\\') {
      ++p;
    } else if (c == '/' && end - p >= 2 && p[1] == '/') {
      break;
    } else if (c == '/' && end - p >= 2 && p[1] == '*') {
      const char* close = FindCommentEnd(p + 2, end);
      // An unclosed comment hides the rest, but the tokens before it still count.
      if (!close) break;
      p = close + 2;
    } else if (IsIdent(c)) {
      const char* s = p;
      const bool number = c >= '0' && c <= '9';
      // A sign after e or p belongs to the number, so `1e+5` is one token. By the same rule, as in
      // C preprocessing, `0xE+1` is one token too. The look back at p[-1] is in bounds because the
      // first character passes IsIdent.
      while (p < end &&
             (IsIdent(*p) || (number && (*p == '.' || *p == '\'')) ||
              (number && (*p == '+' || *p == '-') &&
               ((p[-1] | 0x20) == 'e' || (p[-1] | 0x20) == 'p'))))
        ++p;
      tokens_.push_back({number ? Token::kNumber : Token::kName,
                         std::string_view(s, static_cast<size_t>(p - s))});
    } else if (c == '\'' || c == '"') {
      const char* s = p++;
      while (p < end && *p != c) p += *p == '\\' && p + 1 < end ? 2 : 1;
      if (p < end) ++p;
      tokens_.push_back(
          {Token::kOther, std::string_view(s, static_cast<size_t>(p - s))});
    } else {
      size_t n = 1;
      if (end - p >= 2) {
        // Pairs are matched first so that `!=` is not read as a negation and `||` is a single
        // token to cut at.
        const std::string_view two(p, 2);
        if (two == "&&" || two == "||" || two == "==" || two == "!=" ||
            two == "<=" || two == ">=" || two == "<<" || two == ">>")
          n = 2;
      }
      tokens_.push_back({Token::kPunct, std::string_view(p, n)});
      p += n;
    }
  }
  if (tokens_.empty()) return Unknown();
  return ParseOr(0, tokens_.size());
}

size_t CConditions::Match(size_t i, size_t j) const {
  int depth = 0;
  // Finds the parenthesis closing the one at i, or j if there is none. Primary compares the result
  // with the last token: in `(A) + (B)` the first pair closes early, so the outer parentheses are
  // not taken as one pair.
  for (size_t k = i; k < j; ++k) {
    if (tokens_[k].kind != Token::kPunct) continue;
    if (tokens_[k].text == "(") ++depth;
    if (tokens_[k].text == ")" && --depth == 0) return k;
  }
  return j;
}

// Split at the top level's || and &&; a ?: anywhere on it is opaque.
CConditions::Ref CConditions::ParseOr(size_t i, size_t j) {
  int depth = 0;
  std::vector<size_t> cuts;
  for (size_t k = i; k < j; ++k) {
    const Token& t = tokens_[k];
    if (t.kind != Token::kPunct) continue;
    if (t.text == "(") ++depth;
    if (t.text == ")") --depth;
    // A closing parenthesis without its opening one makes the whole range opaque, as do unclosed
    // ones after the loop. ParseAnd can therefore assume balanced pieces.
    if (depth < 0) return Opaque(i, j);
    if (depth == 0 && (t.text == "?" || t.text == ":")) return Opaque(i, j);
    if (depth == 0 && t.text == "||") cuts.push_back(k);
  }
  if (depth != 0) return Opaque(i, j);
  Ref r = kFalse;
  size_t from = i;
  // The end serves as a last cut, so the final piece needs no extra code. `A || B && C` has cuts
  // at 1 and 5 and is parsed as tokens 0 to 1 and 2 to 5, end excluded, which gives && its tighter
  // binding.
  cuts.push_back(j);
  for (size_t cut : cuts) {
    r = Or(r, ParseAnd(from, cut));
    from = cut + 1;
  }
  return r;
}

CConditions::Ref CConditions::ParseAnd(size_t i, size_t j) {
  int depth = 0;
  Ref r = kTrue;
  size_t from = i;
  // The loop runs to j itself so that the last term is closed too. A missing operand, as in `A
  // &&`, gives ParseTerm an empty range, which becomes an unknown.
  for (size_t k = i; k <= j; ++k) {
    if (k < j && tokens_[k].kind == Token::kPunct) {
      if (tokens_[k].text == "(") ++depth;
      if (tokens_[k].text == ")") --depth;
    }
    if (k == j || (depth == 0 && tokens_[k].kind == Token::kPunct &&
                   tokens_[k].text == "&&")) {
      r = And(r, ParseTerm(from, k));
      from = k + 1;
    }
  }
  return r;
}

// (cond), defined X, defined(X), a name, a number; -1 for anything else.
CConditions::Ref CConditions::Primary(size_t i, size_t j) {
  if (i >= j) return -1;
  const Token& t = tokens_[i];
  if (t.kind == Token::kPunct && t.text == "(" && Match(i, j) == j - 1)
    return ParseOr(i + 1, j - 1);
  // Truth is all that is kept of a number: 0 is false, and 1 and 201112L are both true. A number
  // that is neither recognised as zero nor as a plain integer gives -1, so the caller falls back
  // to opaque text.
  if (t.kind == Token::kNumber && j == i + 1) {
    if (IsZeroNumber(t.text)) return kFalse;
    if (IsDecimalOrHexNumber(t.text)) return kTrue;
    return -1;
  }
  if (t.kind != Token::kName) return -1;
  if (t.text == "defined") {
    if (j == i + 2 && tokens_[i + 1].kind == Token::kName)
      return Defined(tokens_[i + 1].text);
    if (j == i + 4 && tokens_[i + 1].text == "(" &&
        tokens_[i + 2].kind == Token::kName && tokens_[i + 3].text == ")")
      return Defined(tokens_[i + 2].text);
    return -1;
  }
  // A bare name is an atom for its value being nonzero, unrelated to the atom for `defined` of the
  // same name.
  if (j == i + 1) return AtomRef(AtomKind::kValue, std::string(t.text));
  return -1;
}

CConditions::Ref CConditions::ParseTerm(size_t i, size_t j) {
  if (i >= j) return Unknown();
  if (tokens_[i].kind == Token::kPunct && tokens_[i].text == "!") {
    const Ref r = Primary(i + 1, j);
    if (r >= 0) return Not(r);
    // The index falls back to i when `!` is the last token, which avoids reading past the range. A
    // lone `!` then becomes the negation of an unknown.
    if (tokens_[i + 1 < j ? i + 1 : i].text == "!")
      return Not(ParseTerm(i + 1, j));
  }
  if (const Ref r = Primary(i, j); r >= 0) return r;
  // X == 0, X != 0
  if (j - i >= 3 && tokens_[j - 1].kind == Token::kNumber &&
      IsZeroNumber(tokens_[j - 1].text) &&
      (tokens_[j - 2].text == "==" || tokens_[j - 2].text == "!=")) {
    // Comparing with zero is reduced to truth: `X != 0` gives the same atom as `X`, and `(A || B)
    // == 0` the negation of the inner form. If the left side is no primary, as in `A + B == 0`,
    // the whole term stays opaque.
    const Ref r = Primary(i, j - 2);
    if (r >= 0) return tokens_[j - 2].text == "==" ? Not(r) : r;
  }
  return Opaque(i, j);
}

CConditions::Ref CConditions::Opaque(size_t i, size_t j) {
  // Joining the tokens with one space makes `A>1` and `A  >  1` the same atom. Different texts
  // stay unrelated, so `A > 1` and `A > 2` may differ freely in Ask.
  std::string text;
  for (size_t k = i; k < j; ++k) {
    if (k > i) text += ' ';
    text += tokens_[k].text;
  }
  return AtomRef(AtomKind::kExpr, std::move(text));
}

void CConditions::Collect(Ref f, std::vector<Ref>& order,
                          std::vector<int32_t>& atoms,
                          std::unordered_map<Ref, size_t>& placed) const {
  // Iterative post-order over a DAG: each node once.
  std::vector<std::pair<Ref, bool>> stack{{f, false}};
  while (!stack.empty()) {
    // The pair is copied, since pop_back would leave a reference dangling. A node is visited
    // twice: first it is pushed again as done with its operands above it, then it is placed after
    // them. Operands thus precede their users in `order`, also across calls that share `placed`.
    const auto [r, done] = stack.back();
    stack.pop_back();
    if (placed.count(r)) continue;
    const Node& n = nodes_[static_cast<size_t>(r)];
    if (done || n.op == Op::kConst || n.op == Op::kAtom) {
      placed[r] = order.size();
      order.push_back(r);
      if (n.op == Op::kAtom) atoms.push_back(n.a);
      continue;
    }
    stack.push_back({r, true});
    stack.push_back({n.a, false});
    if (n.op != Op::kNot) stack.push_back({n.b, false});
  }
}

void CConditions::AtomsOf(Ref f, std::vector<int32_t>& out) const {
  std::vector<Ref> order;
  std::vector<int32_t> atoms;
  std::unordered_map<Ref, size_t> placed;
  Collect(f, order, atoms, placed);
  // Atoms already in `out` are kept and not repeated, so a caller can gather those of several
  // forms by passing the same vector.
  for (int32_t a : atoms)
    if (std::find(out.begin(), out.end(), a) == out.end()) out.push_back(a);
}

// Every assignment of up to kMaxAtoms atoms is tried, 64 at a time: bit b
// of a word stands for one assignment. Past the cap, the atoms beyond it
// are all false in one pass over the others' values, all true in a second
// (an #elif chain's #else, a long context) and pseudo-random in the rest.
CConditions::Answer CConditions::Ask(const std::vector<Term>& terms,
                                     Ref allowed) const {
  // For each tried assignment under which `allowed` holds, the values of the true terms are added
  // up, and the answer tells whether the sum stays the same. Terms `A` and `!A`, each worth 1,
  // give 1 throughout. Sharing `placed` evaluates common subforms once.
  std::vector<Ref> order;
  std::vector<int32_t> atoms;
  std::unordered_map<Ref, size_t> placed;
  Collect(allowed, order, atoms, placed);
  for (const Term& t : terms) Collect(t.form, order, atoms, placed);
  Answer answer;
  for (int32_t a : atoms)
    if (atoms_[static_cast<size_t>(a)].kind == AtomKind::kUnknown)
      answer.unknown = true;
  // Folded forms first: their values are enumerated, not sampled.
  std::stable_partition(atoms.begin(), atoms.end(), [&](int32_t a) {
    return atoms_[static_cast<size_t>(a)].kind == AtomKind::kStands;
  });
  const size_t n = atoms.size();
  const size_t enumerated = std::min<size_t>(n, kMaxAtoms);
  answer.sampled = n > enumerated;
  // One word covers six atoms, and each further one doubles the chunks: 8 atoms need 4 chunks of
  // 64, or 256 assignments. With 3 atoms `valid` keeps the low 8 bits. Six or more need the
  // separate case, as a shift by 64 is undefined.
  const size_t chunks = enumerated <= 6 ? 1 : size_t{1} << (enumerated - 6);
  const uint64_t valid =
      enumerated >= 6 ? ~uint64_t{0} : (uint64_t{1} << (1u << enumerated)) - 1;
  // Bit b of pattern i equals bit i of b. Bit 5, binary 101, is thus the assignment with atoms 0
  // and 2 true and atom 1 false.
  static constexpr uint64_t kPattern[6] = {
      0xAAAAAAAAAAAAAAAAULL, 0xCCCCCCCCCCCCCCCCULL, 0xF0F0F0F0F0F0F0F0ULL,
      0xFF00FF00FF00FF00ULL, 0xFFFF0000FFFF0000ULL, 0xFFFFFFFF00000000ULL};
  std::vector<uint64_t> word(order.size());
  auto index_of = [&](Ref r) { return placed.at(r); };
  const size_t allowed_at = index_of(allowed);
  std::vector<size_t> term_at;
  for (const Term& t : terms) term_at.push_back(index_of(t.form));
  // Where each node's word is: found once.
  std::vector<size_t> a_at(order.size()), b_at(order.size());
  // Positions are taken after the partition above, because an atom's place in `atoms` decides
  // whether it is enumerated or sampled.
  std::vector<size_t> atom_index(order.size());
  for (size_t k = 0; k < order.size(); ++k) {
    const Node& nd = nodes_[static_cast<size_t>(order[k])];
    if (nd.op == Op::kAtom)
      atom_index[k] = static_cast<size_t>(
          std::find(atoms.begin(), atoms.end(), nd.a) - atoms.begin());
    if (nd.op == Op::kNot || nd.op == Op::kAnd || nd.op == Op::kOr)
      a_at[k] = index_of(nd.a);
    if (nd.op == Op::kAnd || nd.op == Op::kOr) b_at[k] = index_of(nd.b);
  }
  bool first = true;
  const size_t passes = answer.sampled ? kSamplePasses : 1;
  for (size_t pass = 0; pass < passes; ++pass) {
    for (size_t c = 0; c < chunks; ++c) {
      for (size_t k = 0; k < order.size(); ++k) {
        const Node& nd = nodes_[static_cast<size_t>(order[k])];
        switch (nd.op) {
          case Op::kConst: word[k] = nd.a ? ~uint64_t{0} : 0; break;
          case Op::kAtom: {
            const size_t i = atom_index[k];
            // Atoms from 6 up hold one value for a whole chunk, read from the chunk number: in
            // chunk 2, binary 10, atom 6 is false and atom 7 true. The sampled words depend just
            // on pass, chunk and position, so repeating a question gives the same answer.
            word[k] =
                i < 6            ? kPattern[i]
                : i < enumerated ? ((c >> (i - 6)) & 1 ? ~uint64_t{0} : 0)
                : pass == 0      ? 0
                : pass == 1
                    ? ~uint64_t{0}
                    : Mix((c + pass * chunks) * 0x9E3779B97F4A7C15ULL + i);
            break;
          }
          case Op::kNot: word[k] = ~word[a_at[k]]; break;
          case Op::kAnd: word[k] = word[a_at[k]] & word[b_at[k]]; break;
          case Op::kOr: word[k] = word[a_at[k]] | word[b_at[k]]; break;
        }
      }
      // Assignments that `allowed` excludes are dropped here, so they cannot make the sum look
      // variable. Below six atoms the masked bits would merely repeat the low ones.
      uint64_t bits = word[allowed_at] & valid;
      while (bits) {
        const int b = __builtin_ctzll(bits);
        bits &= bits - 1;
        int64_t sum = 0;
        for (size_t t = 0; t < terms.size(); ++t)
          if ((word[term_at[t]] >> b) & 1) sum += terms[t].value;
        // The first permitted assignment sets the sum to compare with, and one mismatch ends the
        // search, leaving that first sum in value.
        if (first) {
          answer.value = sum;
          first = false;
        } else if (sum != answer.value) {
          answer.constant = false;
          return answer;
        }
      }
    }
  }
  // Reached when no two sums differed. If `sampled` is set, that covers the assignments tried and
  // is no proof for the others. If `allowed` held in none of them, value was not set in the loop.
  return answer;
}

}  // namespace nestmark

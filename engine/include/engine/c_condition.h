// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Preprocessor conditions read as boolean forms over their atoms, so that
// conditionals are matched by what they mean, not by how they are spelt:
// `defined(X)` (what the file's own #define and #undef lines make of it),
// a name's value, and whatever else (comparisons, calls, arithmetic) as an
// opaque atom named by its text. One file's forms live in one arena.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace nestmark {

class Configuration;  // engine/configuration.h

class CConditions {
 public:
  using Ref = int32_t;  // a form in the arena
  static constexpr Ref kFalse = 0, kTrue = 1;

  enum class AtomKind : unsigned char {
    kDefined,  // defined(text)
    kValue,    // the macro `text` as a number, nonzero or not
    kExpr,     // `text`, blanks and comments out, as the compiler reads it
    kUnknown,  // a form cut short at the size cap: nothing is known of it
    kStands,   // the form `stands_for`, taken as one atom to bound a question
  };
  struct Atom {
    AtomKind kind;
    std::string text;
    Ref stands_for = -1;
  };

  // A question's bounds: more atoms than this are sampled, not enumerated;
  // a form that would grow past kMaxSize nodes becomes one unknown atom.
  static constexpr int kMaxAtoms = 16;
  static constexpr uint32_t kMaxSize = 512;
  static constexpr size_t kSamplePasses = 4;

  CConditions() { Reset(); }
  void Reset();
  // What a configuration knows is fixed: an atom it decides is that
  // constant, so that questions range over the builds it allows. None:
  // every atom is free. `known` must outlive the forms made under it.
  void SetKnown(const Configuration* known) { known_ = known; }
  bool HasKnown() const { return known_ != nullptr; }

  // The condition of an #if or #elif, [p, end) after its name; lines
  // already joined.
  Ref Parse(const char* p, const char* end);
  Ref Defined(std::string_view name);  // as #ifdef name reads it here
  // Whether a #define where no condition holds of a name that begins with
  // c0 c1 (c1 '\0' for a one-letter name) can matter: most cannot.
  bool MayMatter(char c0, char c1) const {
    return (tested_shapes_ & Shape(c0, c1)) != 0;
  }
  // Whether f is !defined(X) for some X.
  bool IsNotDefined(Ref f) const;
  // A #define or #undef of `name` where `where` holds.
  void Define(std::string_view name, Ref where);
  void Undefine(std::string_view name, Ref where);

  // Whether `f` is !defined(name) for a name no #define or #undef has
  // touched yet.
  bool IsUndefinedTest(Ref f, std::string_view name) const;

  // One atom for the form f, the same each time: a question too large
  // whole is asked with f's own atoms folded into it.
  Ref Folded(Ref f);

  Ref Not(Ref a);
  Ref And(Ref a, Ref b);
  Ref Or(Ref a, Ref b);

  const Atom& AtomAt(int32_t id) const {
    return atoms_[static_cast<size_t>(id)];
  }

  // A sum of the values of the terms whose forms hold, asked wherever
  // `allowed` holds: whether it takes one value there, and which.
  struct Term {
    Ref form;
    int64_t value;
  };
  struct Answer {
    bool constant = true;
    int64_t value = 0;     // when constant (0 where nothing is allowed)
    bool sampled = false;  // more atoms than kMaxAtoms: a sample was asked
    bool unknown = false;  // a form was cut at the size cap
    // When not constant: the atoms' values in a build whose sum is not 0.
    std::vector<std::pair<int32_t, bool>> build;
  };
  Answer Ask(const std::vector<Term>& terms, Ref allowed) const;
  // The atoms a form reads, each once, in `out` (appended).
  void AtomsOf(Ref f, std::vector<int32_t>& out) const;
  // A build as words, " in builds where X is not set and Y is set", for
  // the atoms of `build` that `of` reads (at most four named); empty when
  // none is named.
  std::string BuildText(const std::vector<std::pair<int32_t, bool>>& build,
                        const std::vector<int32_t>& of) const;

 private:
  enum class Op : unsigned char { kConst, kAtom, kNot, kAnd, kOr };
  struct Node {
    Op op;
    int32_t a = 0, b = 0;  // children, or the atom's id, or the constant
    uint32_t size = 1;
  };
  struct Token {
    enum Kind : unsigned char { kName, kNumber, kPunct, kOther } kind;
    std::string_view text;
  };

  Ref Make(Op op, int32_t a, int32_t b);
  Ref AtomRef(AtomKind kind, std::string text);
  Ref Unknown();
  Ref ParseOr(size_t i, size_t j);
  Ref ParseAnd(size_t i, size_t j);
  Ref ParseTerm(size_t i, size_t j);
  Ref Primary(size_t i, size_t j);  // -1: no primary
  Ref Opaque(size_t i, size_t j);
  size_t Match(size_t i, size_t j) const;  // the ')' of the '(' at i, or j
  void Collect(Ref f, std::vector<Ref>& order, std::vector<int32_t>& atoms,
               std::unordered_map<Ref, size_t>& placed) const;

  std::vector<Node> nodes_;
  std::vector<Atom> atoms_;
  std::unordered_map<std::string, Ref> atom_refs_;  // by kind and text
  // What `defined(name)` is after the file's #define and #undef lines, and
  // the names asked about before any of them.
  // Names by their hash alone: the names asked about.
  class NameSet {
   public:
    bool Has(uint64_t h) const;
    void Insert(uint64_t h);
    void Clear();

   private:
    std::vector<uint64_t> slots_;  // 0: empty
    size_t count_ = 0;
  };
  static uint64_t Hash(std::string_view name);
  std::unordered_map<std::string, Ref> defined_;  // authoritative where set
  NameSet tested_;
  // A bit for each length and first letter of the names asked about or
  // kept in defined_: most #define lines pass by without a look-up.
  uint64_t tested_shapes_ = 0;
  static uint64_t Shape(char c0, char c1) {
    return uint64_t{1} << ((static_cast<unsigned char>(c0) * 7u +
                            static_cast<unsigned char>(c1)) &
                           63);
  }
  static uint64_t Shape(std::string_view name) {
    return Shape(name[0], name.size() > 1 ? name[1] : '\0');
  }
  std::vector<Token> tokens_;  // of the condition being parsed
  const Configuration* known_ = nullptr;
};

}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "engine/condition_eval.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/c_ident.h"

namespace nestmark {

namespace {

// Decides whether an #if condition holds when some macros may not be known: true, false or
// unknown. EvaluateCondition runs three stages in order: Lex cuts the text into tokens, Expander
// puts in the values of known object-like macros, and Parser evaluates the outcome by recursive
// descent. Tokens are views into the condition and into values stored in the Configuration, so
// both must stay unchanged until Parser::Run returns. An unknown operand travels upwards as an
// unknown Value, which operators such as && can still settle, while broken syntax sets a flag that
// voids the whole result.
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsIdentStart(char c) { return c_detail::IsIdent(c) && !IsDigit(c); }

struct Token {
  enum Kind : unsigned char {
    kName,     // `zero`: no macro here, so 0; otherwise not known
    kNumber,
    kChar,
    kPunct,
    kUnknown,  // a value nothing can be said of
  } kind;
  std::string_view text;
  // Set by Expander for a name that is undefined, hidden by its own expansion, or a function-like
  // macro without a "(" after it. Without the mark, Parser takes a name as unknown rather than 0.
  bool zero = false;
};

// Tokens of a condition; false for what the preprocessor would not read
// here (a string, a continued line, a literal left open).
bool Lex(std::string_view s, std::vector<Token>& out) {
  size_t i = 0;
  // A character literal from `from` (its prefix, if any), its quote at
  // `quote`; false when it is left open.
  auto char_literal = [&](size_t from, size_t quote) {
    // An escape is stepped over as two characters, so the quote in '\'' does not end the literal.
    // A backslash at the very end carries j past the size, hence >= in the test below.
    size_t j = quote + 1;
    while (j < s.size() && s[j] != '\'') j += s[j] == '\\' ? 2 : 1;
    if (j >= s.size()) return false;
    out.push_back({Token::kChar, s.substr(from, j + 1 - from)});
    i = j + 1;
    return true;
  };
  while (i < s.size()) {
    const char c = s[i];
    if (c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' ||
        c == '\n') {
      ++i;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '/') {
      break;
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      const size_t close = s.find("*/", i + 2);
      if (close == std::string_view::npos) return false;  // goes on below
      i = close + 2;
    } else if (c == '\\') {
      return false;
    } else if (IsIdentStart(c) || (c == '.' && i + 1 < s.size() &&
                                   IsDigit(s[i + 1])) ||
               IsDigit(c)) {
      const size_t b = i;
      // The branch is also entered by a digit or by a dot before a digit, so whatever does not
      // start an identifier here is a number.
      const bool number = !IsIdentStart(c);
      ++i;
      // A number takes in more than it can mean, as a preprocessing number does: 1e+5 is one
      // token, and so is 0xe+1, since the sign follows an e. Number() then finds "+1" where a
      // suffix should be and gives an unknown value.
      while (i < s.size() &&
             (c_detail::IsIdent(s[i]) ||
              (number && (s[i] == '.' || s[i] == '\'' ||
                          ((s[i] == '+' || s[i] == '-') &&
                           ((s[i - 1] | 0x20) == 'e' ||
                            (s[i - 1] | 0x20) == 'p'))))))
        ++i;
      std::string_view t = s.substr(b, i - b);
      // L, u, U and u8 are prefixes only when the quote follows at once; otherwise they are
      // ordinary names. A prefixed string fails here just as a plain one does below.
      if (!number && i < s.size() && (s[i] == '\'' || s[i] == '"') &&
          (t == "L" || t == "u" || t == "U" || t == "u8")) {
        if (s[i] == '"' || !char_literal(b, i)) return false;
      } else {
        out.push_back({number ? Token::kNumber : Token::kName, t});
      }
    } else if (c == '\'') {
      if (!char_literal(i, i)) return false;
    } else if (c == '"') {
      return false;
    } else {
      // Operators are one character unless the pair is in this list. Others fall apart, so "<<="
      // gives "<<" and "=", and Parser has no use for the "=".
      size_t n = 1;
      if (i + 1 < s.size()) {
        const std::string_view two = s.substr(i, 2);
        if (two == "<<" || two == ">>" || two == "<=" || two == ">=" ||
            two == "==" || two == "!=" || two == "&&" || two == "||")
          n = 2;
      }
      out.push_back({Token::kPunct, s.substr(i, n)});
      i += n;
    }
  }
  return true;
}

bool IsKconfigTest(std::string_view n) {
  return n == "IS_ENABLED" || n == "IS_BUILTIN" || n == "IS_MODULE" ||
         n == "IS_REACHABLE";
}

bool IsPunct(const std::vector<Token>& t, size_t i, std::string_view p) {
  return i < t.size() && t[i].kind == Token::kPunct && t[i].text == p;
}

// Object-like macros replaced by their values, as far as they are known;
// `defined` and the kconfig tests keep their operand's name.
class Expander {
 public:
  explicit Expander(const Configuration& known) : known_(known) {}

  // Appends to `out`, so the expansion of a nested value lands in the place of its name. On false
  // the whole evaluation is given up, which is why depth_ is not lowered on those paths.
  bool Expand(const std::vector<Token>& in, std::vector<Token>& out) {
    if (++depth_ > kMaxDepth) return false;
    for (size_t i = 0; i < in.size(); ++i) {
      // Macros that name others twice double the output at each level: seventeen such levels would
      // make 131072 tokens out of one name. Checked before each input token, at all depths, as
      // `out` is shared.
      if (out.size() > kMaxTokens) return false;
      const Token& t = in[i];
      if (t.kind != Token::kName) {
        out.push_back(t);
        continue;
      }
      size_t keep = 0;  // tokens after t passed on as they are
      // Both spellings are passed on, `defined X` with one more token and `defined(X)` with three.
      // Expanding the operand would ask about the macro's value in place of its name.
      if (t.text == "defined") {
        if (i + 1 < in.size() && in[i + 1].kind == Token::kName) keep = 1;
        if (IsPunct(in, i + 1, "(") && i + 2 < in.size() &&
            in[i + 2].kind == Token::kName && IsPunct(in, i + 3, ")"))
          keep = 3;
      } else if (known_.kconfig() && IsKconfigTest(t.text) &&
                 IsPunct(in, i + 1, "(") && i + 2 < in.size() &&
                 in[i + 2].kind == Token::kName && IsPunct(in, i + 3, ")")) {
        keep = 3;
      }
      // A malformed `defined` goes through alone with keep at 0, and Parser turns it down.
      if (t.text == "defined" || keep) {
        for (size_t k = 0; k <= keep; ++k) out.push_back(in[i + k]);
        i += keep;
        continue;
      }
      bool hidden = false;
      // A name met again inside its own expansion is not expanded a second time. With A defined as
      // A + 1, the inner A becomes 0 and the condition A is 0 + 1.
      for (std::string_view h : hide_) hidden |= h == t.text;
      const Configuration::Symbol* sym = hidden ? nullptr : known_.Find(t.text);
      using State = Configuration::Symbol::State;
      // "(" is looked for in the current token list alone. If G is defined as F and F is
      // function-like, G(1) marks F as zero, because nothing follows it within G's value; Parser
      // then meets "(" after a zero name and gives no answer.
      if (hidden || (sym && (sym->state == State::kUndefined ||
                             (sym->state == State::kFunction &&
                              !IsPunct(in, i + 1, "("))))) {
        out.push_back({Token::kName, t.text, true});
      } else if (!sym || sym->state == State::kFunction) {
        out.push_back(t);
      } else {
        std::vector<Token> value;
        // A value that cannot be read, such as a string, spoils its own operand and not the
        // condition: Parser can still find STR || 1 true.
        if (!Lex(sym->value, value)) {
          out.push_back({Token::kUnknown, t.text});
          continue;
        }
        // Hidden just while its own value is expanded, so a later use of the same name in the
        // condition is expanded afresh.
        hide_.push_back(t.text);
        const bool ok = Expand(value, out);
        hide_.pop_back();
        if (!ok) return false;
      }
    }
    --depth_;
    return true;
  }

 private:
  // Bounds the recursion for long chains of different macros, which hide_ does not stop.
  static constexpr int kMaxDepth = 256;
  static constexpr size_t kMaxTokens = size_t{1} << 16;
  const Configuration& known_;
  std::vector<std::string_view> hide_;
  int depth_ = 0;
};

// A value as the preprocessor holds it: intmax_t or uintmax_t bits. Where
// a value is known but not its type (one arm of a ?: whose other arm is
// not known), the operations are done both ways and kept where they agree.
enum class Sign : unsigned char { kSigned, kUnsigned, kEither };
struct Value {
  bool known = false;
  uint64_t bits = 0;
  Sign sign = Sign::kEither;
};

Value Known(uint64_t bits, Sign sign) { return {true, bits, sign}; }
Value Bool(bool b) { return Known(b ? 1 : 0, Sign::kSigned); }
Truth TruthOf(const Value& v) {
  if (!v.known) return Truth::kUnknown;
  return v.bits ? Truth::kTrue : Truth::kFalse;
}

// The usual conversion of two operands: unsigned wins over anything, even a type not known, and
// signed needs both to be signed.
Sign Common(Sign a, Sign b) {
  if (a == Sign::kUnsigned || b == Sign::kUnsigned) return Sign::kUnsigned;
  if (a == Sign::kEither || b == Sign::kEither) return Sign::kEither;
  return Sign::kSigned;
}

// One operation on values of known types; nullopt where the result is
// not known (a division by zero).
std::optional<Value> Apply(std::string_view op, uint64_t a, bool ua,
                           uint64_t b, bool ub, bool evaluated,
                           bool& division_by_zero) {
  const bool u = ua || ub;
  const Sign s = u ? Sign::kUnsigned : Sign::kSigned;
  // Sums and products are done on the unsigned bits, where overflow wraps and is well defined. The
  // signed views serve division, shifts and ordering, where the sign changes the result.
  const int64_t sa = static_cast<int64_t>(a), sb = static_cast<int64_t>(b);
  switch (op[0]) {
    case '*': return Known(a * b, s);
    case '/':
    case '%': {
      if (b == 0) {
        // In a part that is not evaluated, as in 0 && 1/0, the quotient has no effect. A
        // placeholder of the right type keeps the parse going without reporting a division by
        // zero.
        if (!evaluated) return Known(0, s);
        division_by_zero = true;
        return std::nullopt;
      }
      const bool rem = op[0] == '%';
      if (u) return Known(rem ? a % b : a / b, s);
      // The quotient, 2^63, does not fit int64_t, and C++ leaves both / and % undefined here. The
      // result wraps back to INT64_MIN, with remainder 0.
      if (sa == INT64_MIN && sb == -1) return Known(rem ? 0 : a, s);
      return Known(static_cast<uint64_t>(rem ? sa % sb : sa / sb), s);
    }
    case '+': return Known(a + b, s);
    case '-': return Known(a - b, s);
    case '&':
      if (op.size() == 1) return Known(a & b, s);
      break;
    case '^': return Known(a ^ b, s);
    case '|':
      if (op.size() == 1) return Known(a | b, s);
      break;
    case '=': return Bool(a == b);
    case '!': return Bool(a != b);
    default: break;
  }
  if (op == "<<" || op == ">>") {
    // The left operand's type; a negative count shifts the other way.
    const Sign ls = ua ? Sign::kUnsigned : Sign::kSigned;
    bool left = op == "<<";
    // The count is taken as a magnitude: 1 << -1 becomes 1 >> 1, which is 0. INT64_MIN has no
    // positive counterpart, so its magnitude is written out.
    uint64_t n = b;
    if (!ub && sb < 0) {
      left = !left;
      n = sb == INT64_MIN ? uint64_t{1} << 63 : static_cast<uint64_t>(-sb);
    }
    // C++ does not define shifts by 64 or more, so these are answered by hand: 0, or all ones for
    // a negative signed value shifted right, as in -1 >> 70.
    if (left) return Known(n >= 64 ? 0 : a << n, ls);
    if (ua) return Known(n >= 64 ? 0 : a >> n, ls);
    if (n >= 64) return Known(sa < 0 ? ~uint64_t{0} : 0, ls);
    return Known(static_cast<uint64_t>(sa >> n), ls);
  }
  // With one unsigned operand both are compared as unsigned, so -1 < 0u is false.
  const bool less = u ? a < b : sa < sb;
  const bool greater = u ? a > b : sa > sb;
  if (op == "<") return Bool(less);
  if (op == ">") return Bool(greater);
  if (op == "<=") return Bool(!greater);
  if (op == ">=") return Bool(!less);
  return std::nullopt;
}

// Higher binds tighter. 0 means the token is no binary operator, which is what ends the loop in
// Binary at ")", "?", ":" or ",".
int Precedence(const Token& t) {
  if (t.kind != Token::kPunct) return 0;
  const std::string_view o = t.text;
  if (o == "*" || o == "/" || o == "%") return 10;
  if (o == "+" || o == "-") return 9;
  if (o == "<<" || o == ">>") return 8;
  if (o == "<" || o == ">" || o == "<=" || o == ">=") return 7;
  if (o == "==" || o == "!=") return 6;
  if (o == "&") return 5;
  if (o == "^") return 4;
  if (o == "|") return 3;
  if (o == "&&") return 2;
  if (o == "||") return 1;
  return 0;
}

class Parser {
 public:
  Parser(const std::vector<Token>& t, const Configuration& known)
      : t_(t), known_(known) {}

  ConditionValue Run() {
    ConditionValue r;
    const Value v = Comma(true);
    // Tokens left over mean the text was not one expression: for "1 2" the parse stops with i_ at
    // 1 of 2, and the default result is returned.
    if (bad_ || i_ != t_.size()) return r;
    r.truth = TruthOf(v);
    r.division_by_zero = division_by_zero_;
    // A division by zero in a part that counts leaves the condition without a truth, even where an
    // operator around it had settled one.
    if (division_by_zero_) r.truth = Truth::kUnknown;
    return r;
  }

 private:
  bool At(std::string_view p) const { return IsPunct(t_, i_, p); }
  // The flag is not cleared again. The loops and callers test bad_ and unwind, and Run then drops
  // whatever value they hand back.
  Value Bad() {
    bad_ = true;
    return {};
  }

  // `ev` is false inside an operand known to be skipped. It stays true when the deciding value is
  // unknown, so a division by zero there is still reported.
  Value Comma(bool ev) {
    Value v = Conditional(ev);
    while (!bad_ && At(",")) {
      ++i_;
      v = Conditional(ev);
    }
    return v;
  }

  Value Conditional(bool ev) {
    // Level 1 is the loosest binary operator, so the whole a || b before a "?" is the condition.
    const Value c = Binary(1, ev);
    if (bad_ || !At("?")) return c;
    ++i_;
    const Truth ct = TruthOf(c);
    // Both arms are parsed whichever is chosen, since the tokens must be consumed and the type
    // depends on both. The middle one may hold a comma; the last one recurses, which makes ?:
    // group to the right.
    const Value a = Comma(ev && ct != Truth::kFalse);
    if (bad_ || !At(":")) return Bad();
    ++i_;
    const Value b = Conditional(ev && ct != Truth::kTrue);
    if (bad_) return {};
    // The arm not chosen still gives its type: in (1 ? -1 : 0u) > 0 the -1 becomes unsigned, all
    // bits set, and the comparison is true. An arm that is unknown counts as kEither.
    const Sign s = Common(a.known ? a.sign : Sign::kEither,
                          b.known ? b.sign : Sign::kEither);
    if (ct == Truth::kTrue) return a.known ? Known(a.bits, s) : Value{};
    if (ct == Truth::kFalse) return b.known ? Known(b.bits, s) : Value{};
    // With the condition unknown, equal arms still settle the value.
    if (a.known && b.known && a.bits == b.bits) return Known(a.bits, s);
    return {};
  }

  // Takes operators of level `min` and above. The right side is read with p + 1, which makes equal
  // levels group to the left: in 8 - 4 - 2 the right side of the first "-" stops at the second,
  // giving 4 - 2 = 2.
  Value Binary(int min, bool ev) {
    Value l = Unary(ev);
    while (!bad_ && i_ < t_.size()) {
      const int p = Precedence(t_[i_]);
      if (p == 0 || p < min) break;
      const std::string_view op = t_[i_++].text;
      if (op == "&&" || op == "||") {
        const Truth lt = TruthOf(l);
        // The operand value that settles the result alone: false for &&, true for ||. Either side
        // may supply it, so X && 0 is false with X unknown, while X && 1 stays unknown.
        const Truth decides = op == "&&" ? Truth::kFalse : Truth::kTrue;
        const Value r = Binary(p + 1, ev && lt != decides);
        const Truth rt = TruthOf(r);
        if (lt == decides || rt == decides)
          l = Bool(decides == Truth::kTrue);
        else if (lt == Truth::kUnknown || rt == Truth::kUnknown)
          l = {};
        else
          l = Bool(decides != Truth::kTrue);
        continue;
      }
      const Value r = Binary(p + 1, ev);
      l = Combine(op, l, r, ev);
    }
    return l;
  }

  Value Combine(std::string_view op, const Value& l, const Value& r, bool ev) {
    if ((op == "/" || op == "%") && r.known && r.bits == 0 && ev) {
      division_by_zero_ = true;  // whatever the dividend
      return {};
    }
    if (!l.known || !r.known) return {};
    // Each operand of a type not known is tried both ways.
    std::optional<Value> out;
    bool agree = true;
    // The first round takes an open type as signed, the second as unsigned. With X unknown, (1 ? 3
    // : X) + 1 gives 4 both times and stays kEither; (1 ? -1 : X) < 0 gives 1, then 0, and so is
    // unknown.
    for (int k = 0; k < 2; ++k) {
      const bool ua = l.sign == Sign::kEither ? k == 1 : l.sign == Sign::kUnsigned;
      const bool ub = r.sign == Sign::kEither ? k == 1 : r.sign == Sign::kUnsigned;
      bool dz = false;
      const std::optional<Value> v = Apply(op, l.bits, ua, r.bits, ub, ev, dz);
      division_by_zero_ |= dz;
      if (!v) return {};
      if (!out) {
        out = v;
      } else if (out->bits != v->bits) {
        agree = false;
      } else if (out->sign != v->sign) {
        out->sign = Sign::kEither;
      }
      // With both types settled a second round would repeat the first.
      if (l.sign != Sign::kEither && r.sign != Sign::kEither) break;
    }
    return agree ? *out : Value{};
  }

  Value Unary(bool ev) {
    if (bad_ || i_ >= t_.size()) return Bad();
    const Token& t = t_[i_];
    if (t.kind == Token::kPunct) {
      const std::string_view o = t.text;
      if (o == "(") {
        ++i_;
        const Value v = Comma(ev);
        if (bad_ || !At(")")) return Bad();
        ++i_;
        return v;
      }
      if (o == "+" || o == "-" || o == "~" || o == "!") {
        ++i_;
        const Value v = Unary(ev);
        if (!v.known) return v;
        if (o == "+") return v;
        // Negation wraps on the unsigned bits: 1 becomes all ones, which is -1 when read as
        // signed.
        if (o == "-") return Known(0 - v.bits, v.sign);
        if (o == "~") return Known(~v.bits, v.sign);
        return Bool(v.bits == 0);
      }
      return Bad();
    }
    ++i_;
    if (t.kind == Token::kNumber) return Number(t.text);
    if (t.kind == Token::kChar) return Char(t.text);
    if (t.kind == Token::kUnknown) return {};
    // Checked ahead of the general name handling, as Expander passes these tokens on untouched.
    // The name is read here and is not evaluated as an operand.
    if (t.text == "defined") {
      std::string_view name;
      if (i_ < t_.size() && t_[i_].kind == Token::kName) {
        name = t_[i_++].text;
      } else if (At("(") && i_ + 2 < t_.size() &&
                 t_[i_ + 1].kind == Token::kName && IsPunct(t_, i_ + 2, ")")) {
        name = t_[i_ + 1].text;
        i_ += 3;
      } else {
        return Bad();
      }
      const Truth d = DefinedIn(name, known_);
      return d == Truth::kUnknown ? Value{} : Bool(d == Truth::kTrue);
    }
    // Such a test asks about two symbols through the name itself. Without kconfig knowledge the
    // same text is taken as an ordinary call, with an unknown result.
    if (known_.kconfig() && IsKconfigTest(t.text) && At("(") &&
        i_ + 2 < t_.size() && t_[i_ + 1].kind == Token::kName &&
        IsPunct(t_, i_ + 2, ")")) {
      const std::string_view name = t_[i_ + 1].text;
      i_ += 3;
      return KconfigTest(t.text, name);
    }
    if (At("(")) {
      // A call of a function-like macro, __has_include and its kin.
      if (t.zero) return Bad();
      // Arguments are skipped by counting parentheses, not parsed, as they need not be
      // expressions. The call is one unknown operand, so F(1) || 1 still comes out true.
      int depth = 0;
      for (; i_ < t_.size(); ++i_) {
        if (IsPunct(t_, i_, "(")) ++depth;
        if (IsPunct(t_, i_, ")") && --depth == 0) break;
      }
      if (i_ == t_.size()) return Bad();
      ++i_;
      return {};
    }
    // A name nothing is known of is not taken as 0: some header may define it.
    return t.zero ? Known(0, Sign::kSigned) : Value{};
  }

  // 1 for a symbol the .config sets to y (or m), as <linux/kconfig.h>
  // tells by its value being exactly 1.
  Truth IsOne(const std::string& name) const {
    const Configuration::Symbol* s = known_.Find(name);
    if (!s) return Truth::kUnknown;
    if (s->state == Configuration::Symbol::State::kUndefined)
      return Truth::kFalse;
    if (s->state == Configuration::Symbol::State::kFunction)
      return Truth::kFalse;
    return s->value == "1" ? Truth::kTrue : Truth::kFalse;
  }

  // For a symbol set to m, AddKconfigText undefines the name and defines name_MODULE as 1:
  // IS_BUILTIN is then false, IS_MODULE and IS_ENABLED are true, and IS_REACHABLE depends on
  // MODULE being defined.
  Value KconfigTest(std::string_view test, std::string_view name) {
    const Truth builtin = IsOne(std::string(name));
    const Truth module = IsOne(std::string(name) + "_MODULE");
    auto to_value = [](Truth t) {
      return t == Truth::kUnknown ? Value{} : Bool(t == Truth::kTrue);
    };
    auto any = [](Truth a, Truth b) {
      if (a == Truth::kTrue || b == Truth::kTrue) return Truth::kTrue;
      if (a == Truth::kUnknown || b == Truth::kUnknown) return Truth::kUnknown;
      return Truth::kFalse;
    };
    if (test == "IS_BUILTIN") return to_value(builtin);
    if (test == "IS_MODULE") return to_value(module);
    if (test == "IS_ENABLED") return to_value(any(builtin, module));
    // IS_REACHABLE: built in, or a module seen from a module.
    Truth from_module = Truth::kFalse;
    // When the _MODULE symbol is unknown, a MODULE known to be undefined still settles this half
    // as false.
    if (module != Truth::kFalse) {
      const Truth m = DefinedIn("MODULE", known_);
      from_module = module == Truth::kTrue ? m
                    : m == Truth::kFalse   ? Truth::kFalse
                                           : Truth::kUnknown;
    }
    return to_value(any(builtin, from_module));
  }

  static Value Number(std::string_view n) {
    uint64_t base = 10;
    size_t i = 0;
    if (n.size() > 1 && n[0] == '0' && (n[1] | 0x20) == 'x') {
      base = 16;
      i = 2;
    } else if (n.size() > 1 && n[0] == '0' && (n[1] | 0x20) == 'b') {
      base = 2;
      i = 2;
    } else if (n[0] == '0') {
      base = 8;
    }
    uint64_t v = 0;
    size_t digits = 0;
    for (; i < n.size(); ++i) {
      const char c = static_cast<char>(n[i] | 0x20);
      uint64_t d;
      if (IsDigit(n[i]))
        d = static_cast<uint64_t>(n[i] - '0');
      else if (base == 16 && c >= 'a' && c <= 'f')
        d = static_cast<uint64_t>(c - 'a' + 10);
      else
        break;
      if (d >= base) return {};  // 09, 0b2: not read here
      // Tests before multiplying, so v cannot wrap. In base 10 with v at 1844674407370955161, a
      // next digit of 5 just reaches UINT64_MAX, while 6 is refused.
      if (v > (UINT64_MAX - d) / base) return {};  // too large for any type
      v = v * base + d;
      ++digits;
    }
    if (digits == 0 && base != 8) return {};
    const std::string_view suffix = n.substr(i);
    bool u = false;
    size_t l = 0;
    for (size_t k = 0; k < suffix.size();) {
      if ((suffix[k] | 0x20) == 'u' && !u) {
        u = true;
        ++k;
      } else if ((suffix[k] | 0x20) == 'l' && l == 0) {
        // "ll" must repeat the same letter case: for "lL" l is 1 after the first letter, and the
        // second is refused. u may stand before or after, once.
        l = k + 1 < suffix.size() && suffix[k + 1] == suffix[k] ? 2 : 1;
        k += l;
      } else {
        return {};  // a float, an imaginary, a suffix C does not have
      }
    }
    // Too large for intmax_t: uintmax_t, as the compiler takes it.
    return Known(v, u || v > INT64_MAX ? Sign::kUnsigned : Sign::kSigned);
  }

  // 'a', '\n', '\x41', '\101', 'ab' (an int made of both), L'a', u'a',
  // U'a'. A plain char of 0x80 or more is not known: whether char is
  // signed is the target's.
  static Value Char(std::string_view c) {
    int width = 8;
    bool uns = false;
    if (c[0] == 'L') {
      width = 32;
    } else if (c[0] == 'U') {
      width = 32;
      uns = true;
    } else if (c[0] == 'u') {
      // u8 is told from u by the second character, which is the quote for a plain u.
      if (c[1] == '8') return {};
      width = 16;
      uns = true;
    }
    const size_t q = c.find('\'');
    std::string_view body = c.substr(q + 1, c.size() - q - 2);
    std::vector<uint64_t> chars;
    for (size_t i = 0; i < body.size();) {
      if (body[i] != '\\') {
        chars.push_back(static_cast<unsigned char>(body[i++]));
        continue;
      }
      if (++i >= body.size()) return {};
      const char e = body[i++];
      uint64_t v = 0;
      switch (e) {
        case 'n': v = '\n'; break;
        case 't': v = '\t'; break;
        case 'r': v = '\r'; break;
        case 'a': v = '\a'; break;
        case 'b': v = '\b'; break;
        case 'f': v = '\f'; break;
        case 'v': v = '\v'; break;
        case 'e':
        case 'E': v = 27; break;
        case '\\':
        case '\'':
        case '"':
        case '?': v = static_cast<unsigned char>(e); break;
        case 'x': {
          size_t digits = 0;
          while (i < body.size()) {
            const char h = static_cast<char>(body[i] | 0x20);
            if (IsDigit(body[i]))
              v = v * 16 + static_cast<uint64_t>(body[i] - '0');
            else if (h >= 'a' && h <= 'f')
              v = v * 16 + static_cast<uint64_t>(h - 'a' + 10);
            else
              break;
            // Tested after each digit, so v stays below 2^32 before it is multiplied and cannot
            // overflow. '\x1ff' stops at its third digit, as 0x1ff needs nine bits.
            if (v >> width) return {};  // out of the type's range
            ++i;
            ++digits;
          }
          if (digits == 0) return {};
          break;
        }
        default:
          if (e < '0' || e > '7') return {};  // \u, \U and the unknown
          v = static_cast<uint64_t>(e - '0');
          // At most two more digits after the first: '\101' is 1*64 + 0*8 + 1 = 65, and a fourth
          // digit would be a character of its own.
          for (int k = 0; k < 2 && i < body.size() && body[i] >= '0' &&
                          body[i] <= '7';
               ++k)
            v = v * 8 + static_cast<uint64_t>(body[i++] - '0');
          if (v >> width) return {};
          break;
      }
      chars.push_back(v);
    }
    if (chars.empty()) return {};
    if (width != 8) {
      if (chars.size() != 1) return {};
      if (uns) return Known(chars[0], Sign::kUnsigned);
      // Through int32_t to extend the sign: L'\xffffffff' becomes -1 in 64 bits.
      return Known(static_cast<uint64_t>(static_cast<int64_t>(
                       static_cast<int32_t>(static_cast<uint32_t>(chars[0])))),
                   Sign::kSigned);
    }
    if (chars.size() == 1)
      return chars[0] >= 0x80 ? Value{} : Known(chars[0], Sign::kSigned);
    // A multi-character constant: an int, each char a byte of it.
    if (chars.size() > 4) return {};
    uint32_t v = 0;
    // 'ab' is 0x61 << 8 | 0x62 = 0x6162, or 24930. With four characters the first may set bit 31,
    // and the result is then negative.
    for (uint64_t ch : chars) v = (v << 8) | static_cast<uint32_t>(ch);
    return Known(static_cast<uint64_t>(
                     static_cast<int64_t>(static_cast<int32_t>(v))),
                 Sign::kSigned);
  }

  const std::vector<Token>& t_;
  const Configuration& known_;
  size_t i_ = 0;
  bool bad_ = false;
  bool division_by_zero_ = false;
};

}  // namespace

// A function-like macro counts as defined. A name the Configuration holds nothing on, or was told
// to forget, is unknown and not false.
Truth DefinedIn(std::string_view name, const Configuration& known) {
  const Configuration::Symbol* s = known.Find(name);
  if (!s) return Truth::kUnknown;
  return s->state == Configuration::Symbol::State::kUndefined ? Truth::kFalse
                                                              : Truth::kTrue;
}

ConditionValue EvaluateCondition(std::string_view condition,
                                 const Configuration& known) {
  std::vector<Token> tokens, expanded;
  // An empty condition, or one of blanks and comments alone, gets the default result. So does one
  // that Lex cannot read to its end.
  if (!Lex(condition, tokens) || tokens.empty()) return {};
  Expander expander(known);
  if (!expander.Expand(tokens, expanded)) return {};
  return Parser(expanded, known).Run();
}

}  // namespace nestmark

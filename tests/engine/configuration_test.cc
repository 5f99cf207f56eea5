// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Conditions under a configuration: the evaluation against the compiler's
// own preprocessor, the readers of known symbols, and the branches a
// stream is told are compiled, against unifdef's.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/condition_eval.h"
#include "engine/configuration.h"
#include "engine/configured_activity.h"
#include "engine/context.h"
#include "engine/run.h"
#include "support/shell.h"

namespace nestmark {
namespace {

// The symbols every row of the table is evaluated under, as -D and -U.
const std::vector<std::string> kDefines = {
    "ONE",          "ZERO=0",    "NEG=-1",     "BIG=0xffffffffffffffff",
    "SUM=1+2",      "SELF=SELF", "CHAIN=ONE",  "EMPTY=",
    "UNS=1u",       "LOOP=LOOP2", "LOOP2=LOOP", "F(x)=x"};
const std::vector<std::string> kUndefines = {"GONE"};

Configuration TableConfiguration() {
  Configuration c;
  for (const std::string& d : kDefines) EXPECT_TRUE(AddDefineOption(c, d).empty());
  for (const std::string& u : kUndefines)
    EXPECT_TRUE(AddUndefineOption(c, u).empty());
  return c;
}

char Letter(Truth t) {
  return t == Truth::kTrue ? 'T' : t == Truth::kFalse ? 'F' : '?';
}

struct Row {
  const char* expr;
  char truth;  // T, F, or ? (not known)
};

// Every symbol known: the compiler must agree with each row.
const Row kKnown[] = {
    // precedence
    {"1 + 2 * 3 == 7", 'T'},
    {"(1 + 2) * 3 == 9", 'T'},
    {"1 << 2 + 1 == 8", 'T'},
    {"1 | 2 ^ 3 & 4 == 3", 'T'},
    {"10 - 4 - 3 == 3", 'T'},
    {"2 < 3 == 1 > 0", 'T'},
    {"!0 + ~0 == 0", 'T'},
    {"-~1 == 2", 'T'},
    {"1 ? 2 : 3 ? 4 : 5", 'T'},
    {"0 ? 2 : 0 ? 4 : 0", 'F'},
    {"(1, 0)", 'F'},
    // signed and unsigned
    {"-1 < 0", 'T'},
    {"-1 < 0u", 'F'},
    {"-1 > 0U", 'T'},
    {"0u - 1 == 0xffffffffffffffff", 'T'},
    {"18446744073709551615 == -1", 'T'},
    {"0xffffffffffffffff > 0", 'T'},
    {"0x7fffffffffffffff > 0", 'T'},
    {"-1 / 2 == 0", 'T'},
    {"-7 % 3 == -1", 'T'},
    {"-1u / 2 == 0x7fffffffffffffff", 'T'},
    {"(1 ? -1 : 0u) > 0", 'T'},
    {"(0 ? 1u : -1) > 0", 'T'},
    {"(1 ? -1 : 0) > 0", 'F'},
    {"-1 >> 63 == -1", 'T'},
    {"1u << 63 >> 63 == 1", 'T'},
    {"1 << 63 < 0", 'T'},
    {"-16 >> 2 == -4", 'T'},
    {"-1u >> 1 > 0", 'T'},
    // overflow wraps
    {"9223372036854775807 + 1 < 0", 'T'},
    {"-9223372036854775807 - 1 < 0", 'T'},
    {"0x7fffffffffffffff * 2 == -2", 'T'},
    // literals and their suffixes
    {"0x10 == 16", 'T'},
    {"010 == 8", 'T'},
    {"10UL == 10", 'T'},
    {"10ull + 1LL == 11lu", 'T'},
    {"0", 'F'},
    {"00", 'F'},
    {"0x0UL", 'F'},
    {"'a' == 97", 'T'},
    {"'\\n' == 10", 'T'},
    {"'\\x41' == 'A'", 'T'},
    {"'\\101' == 65", 'T'},
    {"'\\0'", 'F'},
    {"'\\'' == 39", 'T'},
    {"'\\\\' == 92", 'T'},
    {"'ab' == 24930", 'T'},
    {"L'a' == 97", 'T'},
    {"u'a' - 98 > 0", 'T'},
    {"U'a' == 97", 'T'},
    // defined, in both forms
    {"defined ONE", 'T'},
    {"defined(GONE)", 'F'},
    {"!defined GONE", 'T'},
    {"defined ( ZERO ) && !ZERO", 'T'},
    {"defined(ONE) + defined(ZERO) == 2", 'T'},
    {"defined F", 'T'},
    // values that name other symbols, by their tokens
    {"ONE", 'T'},
    {"ZERO", 'F'},
    {"CHAIN == 1", 'T'},
    {"SUM * 2 == 5", 'T'},
    {"SELF", 'F'},
    {"LOOP", 'F'},
    {"GONE", 'F'},
    {"GONE + 1", 'T'},
    {"EMPTY + 1 == 1", 'T'},
    {"NEG < 0", 'T'},
    {"UNS - 2 > 0", 'T'},
    {"BIG == -1", 'T'},
    {"F", 'F'},
    // what the other side decides
    {"0 && 1 / 0", 'F'},
    {"1 || 1 % 0", 'T'},
    {"ZERO ? 1 / 0 : 2", 'T'},
    {"1 ? 2 : 1 / 0", 'T'},
    // comments are blanks
    {"1 /* || */ && 0 // || 1", 'F'},
};

// What the configuration leaves open; `division` where a build divides
// by zero.
struct OpenRow {
  const char* expr;
  char truth;
  bool division = false;
};
const OpenRow kOpen[] = {
    {"MAYBE", '?'},
    {"MAYBE && 0", 'F'},
    {"0 && MAYBE", 'F'},
    {"MAYBE || 1", 'T'},
    {"MAYBE || 0", '?'},
    {"!MAYBE", '?'},
    {"MAYBE * 0", '?'},
    {"MAYBE ? 1 : 1", 'T'},
    {"MAYBE ? 1 : 2 == 2", 'T'},
    {"ONE ? 1 : MAYBE", 'T'},
    {"(ONE ? -1 : MAYBE) > 0", '?'},  // MAYBE may be unsigned
    {"(ONE ? 1 : MAYBE) > 0", 'T'},
    {"defined MAYBE", '?'},
    {"defined(MAYBE) && defined(GONE)", 'F'},
    {"__has_include(<stdio.h>)", '?'},
    {"__has_include(<stdio.h>) || ONE", 'T'},
    {"F(1)", '?'},
    {"0 && F(1)", 'F'},
    {"MAYBE(1, (2))", '?'},
    {"1 / 0", '?', true},
    {"MAYBE / 0", '?', true},
    {"MAYBE && 1 % ZERO", '?', true},
    {"0 && MAYBE / 0", 'F'},
    // what the preprocessor would not read
    {"", '?'},
    {"1 +", '?'},
    {"1 || 2 +", '?'},
    {"(1", '?'},
    {"1)", '?'},
    {"GONE(1)", '?'},
    {"\"s\"", '?'},
    {"1.0", '?'},
    {"1e3", '?'},
    {"08", '?'},
    {"1lL", '?'},
    {"1uu", '?'},
    {"18446744073709551616", '?'},
    {"ONE \\", '?'},
    {"1 /* goes on", '?'},
    {"'\\xff'", '?'},  // char's sign is the target's
    {"''", '?'},
    {"defined", '?'},
    {"defined(ONE", '?'},
    {"1 ? 2", '?'},
    {"1 = 1", '?'},
};

TEST(ConditionEval, KnownSymbolsAsTheTableSays) {
  const Configuration c = TableConfiguration();
  for (const Row& r : kKnown) {
    SCOPED_TRACE(r.expr);
    const ConditionValue v = EvaluateCondition(r.expr, c);
    EXPECT_EQ(Letter(v.truth), r.truth);
    EXPECT_FALSE(v.division_by_zero);
  }
  for (const OpenRow& r : kOpen) {
    SCOPED_TRACE(r.expr);
    const ConditionValue v = EvaluateCondition(r.expr, c);
    EXPECT_EQ(Letter(v.truth), r.truth);
    EXPECT_EQ(v.division_by_zero, r.division);
  }
}

// Every cut of every row is read without fault (the sanitizer build shows
// a read past a literal or a name cut short), and one that divides by zero
// is never known.
TEST(ConditionEval, CutConditions) {
  const Configuration c = TableConfiguration();
  std::vector<std::string> rows;
  for (const Row& r : kKnown) rows.push_back(r.expr);
  for (const OpenRow& r : kOpen) rows.push_back(r.expr);
  rows.push_back("u8'a' L'\\x7fffffff' U'\\777' u'\\x10000' '\\x1'");
  for (const std::string& row : rows)
    for (size_t n = 0; n <= row.size(); ++n) {
      const std::string head = row.substr(0, n), tail = row.substr(n);
      for (const std::string& cut : {head, tail})
        EXPECT_FALSE(EvaluateCondition(std::string_view(cut), c).division_by_zero &&
                     EvaluateCondition(cut, c).truth != Truth::kUnknown);
    }
}

using testing::Shell;

std::string TempFile(const std::string& text) {
  char name[] = "/tmp/nestmark-config-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  const ssize_t n = write(fd, text.data(), text.size());
  close(fd);
  if (n != static_cast<ssize_t>(text.size())) return {};
  return name;
}

// The compiler's preprocessor computes the same table: each row becomes
// an #if whose branch names its answer.
TEST(ConditionEval, TheTableIsWhatTheCompilerComputes) {
  if (Shell("command -v gcc").empty()) GTEST_SKIP() << "no gcc";
  std::string src;
  for (size_t i = 0; i < std::size(kKnown); ++i)
    src += std::string("#if ") + kKnown[i].expr + "\nT" + std::to_string(i) +
           "\n#else\nF" + std::to_string(i) + "\n#endif\n";
  const std::string path = TempFile(src);
  ASSERT_FALSE(path.empty());
  std::string command = "gcc -E -P -w -x c";
  for (const std::string& d : kDefines) command += " '-D" + d + "'";
  for (const std::string& u : kUndefines) command += " -U" + u;
  const std::string out = Shell(command + " " + path + " 2>&1");
  unlink(path.c_str());
  std::istringstream lines(out);
  std::vector<std::string> answers;
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) answers.push_back(line);
  ASSERT_EQ(answers.size(), std::size(kKnown)) << out;
  for (size_t i = 0; i < answers.size(); ++i)
    EXPECT_EQ(answers[i], kKnown[i].truth + std::to_string(i)) << kKnown[i].expr;
}

TEST(Configuration, OptionsAndTheirErrors) {
  Configuration c;
  EXPECT_TRUE(AddDefineOption(c, "A").empty());
  EXPECT_TRUE(AddDefineOption(c, "B=2").empty());
  EXPECT_TRUE(AddDefineOption(c, "C=").empty());
  EXPECT_TRUE(AddUndefineOption(c, "A").empty());
  EXPECT_EQ(Letter(EvaluateCondition("!defined A && B == 2 && C + 1 == 1", c).truth),
            'T');
  EXPECT_EQ(AddDefineOption(c, "1X"), std::vector<std::string>{"-D 1X: not a macro name"});
  EXPECT_EQ(AddDefineOption(c, "=1"), std::vector<std::string>{"-D =1: not a macro name"});
  EXPECT_EQ(AddUndefineOption(c, "A-B"),
            std::vector<std::string>{"-U A-B: not a macro name"});
  EXPECT_EQ(c.sources(), (std::vector<std::string>{"-D A", "-D B=2", "-D C=", "-U A"}));
}

TEST(Configuration, ADefinesHeader) {
  Configuration c;
  const auto errors = AddDefinesText(c, "autoconf.h",
                                     "/* generated */\n"
                                     "#ifndef GUARD\n"
                                     "#define A 1 /* yes */\n"
                                     "  #  define B (A + \\\n 1)\n"
                                     "#define M(x) x\n"
                                     "#undef C\n"
                                     "#define\n"
                                     "#undef 9\n"
                                     "#endif\n");
  EXPECT_EQ(errors, (std::vector<std::string>{
                        "autoconf.h:8: #define without a macro name",
                        "autoconf.h:9: #undef without a macro name"}));
  EXPECT_EQ(Letter(EvaluateCondition("A && B == 2 && !defined C", c).truth), 'T');
  EXPECT_EQ(Letter(EvaluateCondition("defined M && M(1)", c).truth), '?');
  EXPECT_EQ(Letter(EvaluateCondition("defined GUARD", c).truth), '?');
  EXPECT_EQ(AddDefinesFile(c, "/nonexistent/defs.h"),
            std::vector<std::string>{"/nonexistent/defs.h: No such file or directory"});
}

TEST(Configuration, AKconfig) {
  Configuration c;
  const auto errors = AddKconfigText(c, ".config",
                                     "# Automatically generated\n"
                                     "CONFIG_SMP=y\n"
                                     "CONFIG_USB=m\n"
                                     "# CONFIG_PM is not set\n"
                                     "CONFIG_HZ=250\n"
                                     "CONFIG_NAME=\"x86\"\n"
                                     "\n"
                                     "CONFIG_BAD\n"
                                     "CONFIG_ODD=a b\n");
  EXPECT_EQ(errors, (std::vector<std::string>{".config:8: not NAME=VALUE or a comment",
                                              ".config:9: not a value: a b"}));
  const Row rows[] = {
      {"CONFIG_SMP && !defined CONFIG_SMP_MODULE", 'T'},
      {"defined(CONFIG_USB) || !CONFIG_USB_MODULE", 'F'},
      {"defined CONFIG_PM || defined CONFIG_PM_MODULE", 'F'},
      {"CONFIG_HZ == 250", 'T'},
      {"CONFIG_NAME", '?'},
      {"IS_ENABLED(CONFIG_SMP) && IS_BUILTIN(CONFIG_SMP)", 'T'},
      {"IS_MODULE(CONFIG_SMP)", 'F'},
      {"IS_ENABLED(CONFIG_USB) && IS_MODULE(CONFIG_USB)", 'T'},
      {"IS_BUILTIN(CONFIG_USB)", 'F'},
      {"IS_ENABLED(CONFIG_PM)", 'F'},
      {"IS_ENABLED(CONFIG_HZ)", 'F'},  // a value other than 1
      {"IS_ENABLED(CONFIG_OTHER)", '?'},
      {"IS_REACHABLE(CONFIG_SMP)", 'T'},
      {"IS_REACHABLE(CONFIG_USB)", '?'},  // a module, from a module or not
      {"IS_REACHABLE(CONFIG_PM)", 'F'},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.expr);
    EXPECT_EQ(Letter(EvaluateCondition(r.expr, c).truth), r.truth);
  }
  AddDefineOption(c, "MODULE");
  EXPECT_EQ(Letter(EvaluateCondition("IS_REACHABLE(CONFIG_USB)", c).truth), 'T');
  // Without a .config they are calls of macros nothing knows.
  Configuration plain;
  AddDefineOption(plain, "CONFIG_SMP");
  EXPECT_EQ(Letter(EvaluateCondition("IS_ENABLED(CONFIG_SMP)", plain).truth), '?');
}

// Each directive's activity, "LINE:A|I|?", and the lines ruled out.
struct Stream {
  std::vector<std::string> directives;
  std::vector<std::pair<int64_t, int64_t>> inactive;
  std::vector<int64_t> divisions;
  std::vector<std::string> joined;  // the continued directives' whole text
};

struct DirectiveRecorder : QuietSink {
  int64_t line = 0;
  std::vector<std::string>* out;
  void LineStart(const char*, int64_t n, int64_t) { line = n; }
  void Directive(const DirectiveLine& d) {
    const char a = d.activity() == BranchActivity::kActive     ? 'A'
                   : d.activity() == BranchActivity::kInactive ? 'I'
                                                               : '?';
    out->push_back(std::to_string(line) + ":" + a);
  }
  // "LINE=A|I|?": a continued directive answered at its last line.
  void DirectiveAnswered(BranchActivity a, std::string_view text) {
    out->push_back(std::to_string(line) + "=" +
                   (a == BranchActivity::kActive     ? "A"
                    : a == BranchActivity::kInactive ? "I"
                                                     : "?"));
    joined.emplace_back(text);
  }
  std::vector<std::string> joined;
};

Stream Listed(const std::string& text, const Configuration& c,
              Rules rules = Rules::kC) {
  Stream s;
  DirectiveRecorder rec;
  rec.out = &s.directives;
  Configured<DirectiveRecorder> configured(rec, c);
  Context ctx;
  MemorySource src(text);
  ctx.List(src, "t.c", configured, rules);
  s.inactive = configured.inactive_lines();
  s.divisions = configured.divisions_by_zero();
  s.joined = rec.joined;
  return s;
}

using Lines = std::vector<std::pair<int64_t, int64_t>>;

TEST(ConfiguredActivity, BranchesOfAChain) {
  Configuration c;
  AddDefineOption(c, "A");
  AddUndefineOption(c, "B");
  const std::string text =
      "#if B\n"             // 1 I
      "b\n"
      "#elif MAYBE\n"       // 3 ?
      "m\n"
      "#elif A\n"           // 5 ? (after an unknown one)
      "a\n"
      "#elif 0\n"           // 7 I (its own test is false)
      "#else\n"             // 8 I (A was true if reached)
      "#endif\n"            // 9
      "#ifdef A\n"          // 10 A
      "#  if MAYBE\n"       // 11 ?
      "#  else\n"           // 12 ?
      "#  endif\n"
      "#elif 1\n"           // 14 I (after an active one)
      "x\n"
      "#  if 1\n"           // 16 I (inside a branch ruled out)
      "#  endif\n"
      "#else\n"             // 18 I
      "#endif\n"
      "#ifndef B\n"         // 20 A
      "#endif\n";
  const Stream s = Listed(text, c);
  EXPECT_EQ(s.directives,
            (std::vector<std::string>{"1:I", "3:?", "5:?", "7:I", "8:I", "9:?",
                                      "10:A", "11:?", "12:?", "13:?", "14:I",
                                      "16:I", "17:?", "18:I", "19:?", "20:A",
                                      "21:?"}));
  EXPECT_EQ(s.inactive, (Lines{{2, 2}, {15, 17}}));
}

TEST(ConfiguredActivity, TheFilesOwnDefines) {
  Configuration c;
  AddDefineOption(c, "A");
  const std::string text =
      "#define X 1\n"
      "#if X\n"              // 2 A
      "#endif\n"
      "#undef A\n"
      "#ifdef A\n"           // 5 I
      "#define Y 1\n"        // ruled out: nothing learnt
      "#endif\n"
      "#ifdef Y\n"           // 8 ?
      "#define Z 1\n"        // under a branch not known: Z not known
      "#endif\n"
      "#if defined Z || defined Y\n"  // 11 ?
      "#endif\n"
      "#define F(a) a\n"
      "#if F(1) || X == 2\n"          // 14 ?
      "#endif\n"
      "#if 1 / (X - 1)\n"             // 16 ?, a division by zero
      "#endif\n";
  const Stream s = Listed(text, c);
  EXPECT_EQ(s.directives,
            (std::vector<std::string>{"1:?", "2:A", "3:?", "4:?", "5:I", "6:?",
                                      "7:?", "8:?", "9:?", "10:?", "11:?", "12:?",
                                      "13:?", "14:?", "15:?", "16:?", "17:?"}));
  EXPECT_EQ(s.inactive, (Lines{{6, 6}}));
  EXPECT_EQ(s.divisions, std::vector<int64_t>{16});
  // Each file starts from the configuration alone.
  EXPECT_EQ(Listed("#ifdef X\n#endif\n", c).directives,
            (std::vector<std::string>{"1:?", "2:?"}));
}

// A directive continued by backslash-newline is read whole, as the
// preprocessor joins it, and answered at its last line; its lines live as
// its first does.
TEST(ConfiguredActivity, ContinuedLines) {
  Configuration c;
  AddDefineOption(c, "A");
  AddDefineOption(c, "B=2");
  const std::string text =
      "#if A && \\\n"     // 1, answered A at 2
      "    B == 2\n"
      "yes\n"
      "#elif 1 / \\\n"    // 4, I at 5: not reached, so no division
      "  0\n"
      "no\n"
      "#endif\n"
      "#define V \\  \n"  // 8, blanks after the backslash
      "  3\n"
      "#if V == 3 && \\\n"  // 10, ? at 11: a division by zero
      "  1 / (V - 3)\n"
      "#endif\n"
      "#if !A \\\n"       // 13, I at 14
      "  || 0\n"
      "x\n"
      "#  if X \\\n"      // 16, I at 17: inside a branch ruled out
      "     || 1\n"
      "#  endif\n"
      "#endif\n";
  const Stream s = Listed(text, c);
  EXPECT_EQ(s.directives,
            (std::vector<std::string>{"1:?", "2=A", "4:?", "5=I", "7:?", "8:?",
                                      "9=?", "10:?", "11=?", "12:?", "13:?",
                                      "14=I", "16:?", "17=I", "18:?", "19:?"}));
  EXPECT_EQ(s.joined[0], "#if A &&     B == 2");
  EXPECT_EQ(s.joined[2], "#define V   3");
  EXPECT_EQ(s.inactive, (Lines{{6, 6}, {15, 18}}));
  EXPECT_EQ(s.divisions, std::vector<int64_t>{10});
  // A directive past 64 KiB joined is not read: unknown, never a guess.
  std::string longer = "#if 0 || \\\n";
  for (int i = 0; i < 8000; ++i) longer += "   0 || 0 || 0 \\\n";
  longer += "  || 1\n#endif\n";
  const Stream l = Listed(longer, c);
  EXPECT_EQ(l.directives[1], "8002=?");
}

// A header of many names keeps the first with their values; past them a
// #define or #undef of a name known before makes it unknown, not wrong.
TEST(ConfiguredActivity, AHeaderOfManyNames) {
  Configuration c;
  AddDefineOption(c, "GIVEN");
  std::string text = "#define KEPT 1\n#define CHANGED 1\n";
  for (int i = 0; i < 2000; ++i) text += "#define NAME_" + std::to_string(i) + " 1\n";
  text +=
      "#undef GIVEN\n#undef CHANGED\n#define LATE 1\n"
      "#if KEPT\n#endif\n#ifdef GIVEN\n#endif\n#if CHANGED\n#endif\n"
      "#ifdef LATE\n#endif\n#if NAME_0\n#endif\n";
  const std::vector<std::string> d = Listed(text, c).directives;
  const std::vector<std::string> tests(d.end() - 10, d.end());
  EXPECT_EQ(tests, (std::vector<std::string>{"2006:A", "2007:?", "2008:?", "2009:?",
                                             "2010:?", "2011:?", "2012:?", "2013:?",
                                             "2014:A", "2015:?"}));
}

// With no configuration the stream is told what the text alone tells.
TEST(ConfiguredActivity, NoConfigurationChangesNothing) {
  const Configuration none;
  const std::string text = "#if 1\n#elif 0\n#else\n#endif\n#if 0\n#if 1\n#endif\n#endif\n";
  for (const Rules rules : {Rules::kC, Rules::kListing}) {
    const Stream s = Listed(text, none, rules);
    EXPECT_EQ(s.directives,
              (std::vector<std::string>{"1:?", "2:I", "3:?", "4:?", "5:I", "6:?",
                                        "7:?", "8:?"}));
    EXPECT_TRUE(s.inactive.empty());
  }
}

// The lines unifdef -k -b blanks, on lines that are neither blank nor a
// directive, are the lines the configuration rules out.
TEST(ConfiguredActivity, AgreesWithUnifdef) {
  if (Shell("command -v unifdef").empty()) GTEST_SKIP() << "no unifdef";
  struct Case {
    const char* name;
    std::vector<std::string> flags;  // -DX, -UY
    std::string text;
  };
  const Case cases[] = {
      {"a chain", {"-DA", "-UB"},
       "#if B\nb\n#elif A\na\n#else\ne\n#endif\nafter\n"},
      {"unknown symbols stay", {"-DA"},
       "#if C\nc\n#elif A\na\n#else\ne\n#endif\n#if A && C\nac\n#endif\n"
       "#if A || C\nao\n#else\nnot\n#endif\n"},
      {"nested", {"-DA=2", "-UB"},
       "#ifdef A\n#if A > 1\nbig\n#else\nsmall\n#endif\n#ifndef B\nnb\n#endif\n"
       "#else\n#if 1\nnever\n#endif\n#endif\n"},
      {"constants", {"-UUNUSED"},
       "#if 0\nz\n#else\no\n#endif\n#if 1\none\n#elif X\nx\n#endif\n"},
      {"values", {"-DN=3", "-DM=N", "-UZ"},
       "#if N > 2 && M == 3\nyes\n#else\nno\n#endif\n"
       "#if !(N <= 2) || defined(Z)\nq\n#else\nr\n#endif\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Configuration c;
    std::string command = "unifdef -k -b";
    for (const std::string& f : k.flags) {
      command += " " + f;
      if (f[1] == 'D') AddDefineOption(c, f.substr(2));
      if (f[1] == 'U') AddUndefineOption(c, f.substr(2));
    }
    const std::string path = TempFile(k.text);
    ASSERT_FALSE(path.empty());
    const std::string out = Shell(command + " " + path);
    unlink(path.c_str());
    std::vector<std::string> in_lines, out_lines;
    std::istringstream a(k.text), b(out);
    for (std::string l; std::getline(a, l);) in_lines.push_back(l);
    for (std::string l; std::getline(b, l);) out_lines.push_back(l);
    ASSERT_EQ(in_lines.size(), out_lines.size()) << out;
    std::vector<int64_t> removed, ruled_out;
    for (size_t i = 0; i < in_lines.size(); ++i)
      if (!in_lines[i].empty() && in_lines[i][0] != '#' && out_lines[i].empty())
        removed.push_back(static_cast<int64_t>(i + 1));
    const Stream s = Listed(k.text, c);
    for (const auto& [first, last] : s.inactive)
      for (int64_t l = first; l <= last; ++l)
        if (in_lines[static_cast<size_t>(l - 1)][0] != '#') ruled_out.push_back(l);
    EXPECT_EQ(ruled_out, removed) << out;
  }
}

}  // namespace
}  // namespace nestmark

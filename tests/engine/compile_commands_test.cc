// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// A compile_commands.json read for each source's own defines: the entries
// in both forms, the shell's quoting read without a shell, what a compile
// line makes known, and the errors of what cannot be read.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "engine/compile_commands.h"
#include "engine/condition_eval.h"

namespace nestmark {
namespace {

TEST(SplitCommand, ReadsWordsAsAShellDoes) {
  struct Row {
    const char* command;
    std::vector<std::string> words;
  };
  // In the third row the double quotes drop the backslash before a quote or a dollar sign but keep
  // it before y, so \"q\" \$x \y is read as "q" $x \y. An empty pair of quotes still makes a word,
  // while blanks alone make none, and a backslash before a newline vanishes with it.
  const Row rows[] = {
      {"cc  -c\tx.c", {"cc", "-c", "x.c"}},
      {R"(cc -DMSG='"a b"' x.c)", {"cc", R"(-DMSG="a b")", "x.c"}},
      {R"(cc "-DP=\"q\" \$x \y")", {"cc", R"(-DP="q" $x \y)"}},
      {R"(cc -DA=a\ b -DB=\'c)", {"cc", "-DA=a b", "-DB='c"}},
      {"cc '' x", {"cc", "", "x"}},
      {"cc -DX\\\n=1", {"cc", "-DX=1"}},
      {"cc a\"b\"'c'", {"cc", "abc"}},
      {"  ", {}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> words;
    std::string reason;
    EXPECT_TRUE(SplitCommand(r.command, words, reason)) << r.command;
    EXPECT_EQ(words, r.words) << r.command;
  }
  // In the second command the last quote is escaped, so it belongs to the word and the opening
  // quote stays open.
  for (const char* unclosed : {"cc 'x", "cc \"x\\\"", "cc a\"b"}) {
    std::vector<std::string> words;
    std::string reason;
    EXPECT_FALSE(SplitCommand(unclosed, words, reason)) << unclosed;
    EXPECT_NE(reason.find("not closed"), std::string::npos) << unclosed;
  }
}

TEST(AbsoluteNormal, JoinsAndNormalizes) {
  // The dot and the doubled slash drop out, and the two dots take b away, which leaves a/c.c under
  // /w/x.
  EXPECT_EQ(AbsoluteNormal("a/./b//../c.c", "/w/x"), "/w/x/a/c.c");
  // An absolute path ignores the base folder, and two dots at the root stay at the root.
  EXPECT_EQ(AbsoluteNormal("/a/../../b", "/w"), "/b");
  EXPECT_EQ(AbsoluteNormal("..", "/"), "/");
}

TEST(CompileCommands, FindsEntriesOfBothFormsByTheirResolvedFile) {
  CompileCommands db;
  // The first two entries name one file, since ../a/x.c from /src/b is /src/a/x.c.
  const std::string text = R"([
    {"directory": "/src/b", "file": "../a/x.c",
     "arguments": ["cc", "-DX=1", "-c", "../a/x.c"]},
    {"directory": "/src/b", "file": "/src/a/x.c", "command": "cc -DX=2 x.c"},
    {"directory": "sub", "file": "y.c", "command": "cc -D 'Y=1' y.c"}
  ])";
  EXPECT_TRUE(db.ReadText("/db/compile_commands.json", text).empty());
  // The size counts entries, not distinct files, so the second one for x.c is included.
  ASSERT_EQ(db.size(), 3u);
  // The first entry of a file is its own.
  const CompileCommand* x = db.Find("/src/a/./x.c");
  ASSERT_NE(x, nullptr);
  // The arguments stay as written: the relative ../a/x.c is not resolved here, though the lookup
  // went by the resolved path.
  EXPECT_EQ(x->arguments,
            (std::vector<std::string>{"cc", "-DX=1", "-c", "../a/x.c"}));
  // A relative directory is the database's folder's.
  const CompileCommand* y = db.Find("/db/sub/y.c");
  ASSERT_NE(y, nullptr);
  EXPECT_EQ(y->directory, "/db/sub");
  // The single quotes are gone but -D and its value remain two words, as the command had them.
  EXPECT_EQ(y->arguments, (std::vector<std::string>{"cc", "-D", "Y=1", "y.c"}));
  EXPECT_EQ(db.Find("/src/a/z.c"), nullptr);
}

TEST(CompileCommands, ErrorsNameTheLineAndKeepTheRest) {
  struct Row {
    const char* text;
    std::vector<std::string> errors;
    size_t kept;
  };
  const Row rows[] = {
      {"[\n{\"directory\": \"/\",\n", {"cc.json:3: not JSON"}, 0},
      {"", {"cc.json:1: not JSON"}, 0},
      {"{\"directory\": \"/\"}", {"cc.json:1: not a JSON array of entries"}, 0},
      {"[\n"
       " {\"directory\": \"/\", \"file\": \"a.c\", \"command\": \"cc\"},\n"
       " {\"file\": \"b.c\", \"command\": \"cc\"},\n"
       " 7,\n"
       " {\"directory\": \"/\", \"file\": \"c.c\", \"command\": \"cc 'x\"},\n"
       " {\"directory\": \"/\", \"file\": \"d.c\", \"arguments\": [\"cc\", 1]},\n"
       " {\"directory\": \"/\", \"file\": \"e.c\"}\n"
       "]",
       {"cc.json:3: an entry without \"directory\" and \"file\"",
        "cc.json:4: an entry is not an object",
        "cc.json:5: \"command\": a single quote is not closed",
        "cc.json:6: \"arguments\" is not an array of strings",
        "cc.json:7: an entry without \"arguments\" or \"command\""},
       1},
  };
  // A fresh database for each row keeps one row's entries out of the next row's count.
  for (const Row& r : rows) {
    CompileCommands db;
    EXPECT_EQ(db.ReadText("cc.json", r.text), r.errors) << r.text;
    EXPECT_EQ(db.size(), r.kept) << r.text;
  }
  CompileCommands db;
  const std::vector<std::string> e = db.Read("/nonexistent-folder/cc.json");
  ASSERT_EQ(e.size(), 1u);
  // A file that cannot be opened has no line to name, so the path is followed directly by the
  // system's reason.
  EXPECT_EQ(e[0], "/nonexistent-folder/cc.json: No such file or directory");
}

class CompileLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the folder's name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/nestmark-cc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // The unnamed stream closes at the end of the statement, so the header is on disk before a
    // test reads it.
    std::ofstream(dir_ + "/pre.h") << "#define FROM_HEADER 3\n#undef A\n";
  }
  void TearDown() override {
    // rmdir removes only an empty folder, so the header has to go first.
    std::remove((dir_ + "/pre.h").c_str());
    rmdir(dir_.c_str());
  }
  std::string dir_;
};

TEST_F(CompileLine, MakesKnownItsDefinesInTheCompilersOrder) {
  CompileCommand e;
  e.directory = dir_;
  // B is set to 2, undefined, then set to 4, and the last one holds. The options -undef, -dD and
  // -include-pch only resemble the ones that matter: none may define or undefine a name, and
  // x.pch, which does not exist, must not be reported.
  e.arguments = {"cc",      "-include", "pre.h", "-DA",   "-D",    "B=2",
                 "-UB",     "-DB=4",    "-undef", "-DC=", "--define-macro=D",
                 "-U",      "E",        "-dD",    "-include-pch", "x.pch"};
  Configuration c;
  EXPECT_TRUE(AddCompileCommand(c, e).empty());
  struct Row {
    const char* condition;
    Truth truth;
  };
  // E is false because -U says it is undefined, whereas a name the line never mentions stays
  // unknown.
  const Row rows[] = {
      {"defined A", Truth::kFalse},  // the -include'd header comes last
      {"B == 4", Truth::kTrue},      {"FROM_HEADER == 3", Truth::kTrue},
      {"defined C", Truth::kTrue},   {"D == 1", Truth::kTrue},
      {"defined E", Truth::kFalse},  {"defined ndef", Truth::kUnknown},
  };
  for (const Row& r : rows)
    EXPECT_EQ(EvaluateCondition(r.condition, c).truth, r.truth) << r.condition;
}

TEST_F(CompileLine, AHeaderThatCannotBeReadIsAnError) {
  CompileCommand e;
  e.directory = dir_;
  e.arguments = {"cc", "-DA", "-include", "missing.h"};
  Configuration c;
  EXPECT_EQ(AddCompileCommand(c, e),
            std::vector<std::string>{dir_ + "/missing.h: No such file or directory"});
  // The error does not discard the rest of the line: -DA still takes effect.
  EXPECT_EQ(EvaluateCondition("A", c).truth, Truth::kTrue);
}

}  // namespace
}  // namespace nestmark

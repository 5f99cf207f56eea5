// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "cli/messages.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/files.h"
#include "support/pty.h"
#include "support/run.h"

namespace nestmark::cli {
namespace {

using When = Options::When;

TEST(UseColor, ByWhenTerminalAndEnvironment) {
  struct Case {
    When when;
    bool terminal;
    const char* term;
    const char* no_color;
    bool color;
  };
  const Case cases[] = {
      {When::kAuto, true, "xterm", nullptr, true},
      {When::kAuto, false, "xterm", nullptr, false},
      {When::kAuto, true, "dumb", nullptr, false},
      {When::kAuto, true, nullptr, nullptr, false},
      {When::kAuto, true, "", nullptr, false},  // no escapes for no name
      {When::kAuto, true, "xterm", "1", false},
      {When::kAuto, true, "xterm", "", true},  // set but empty: not set
      {When::kAlways, false, nullptr, "1", true},
      {When::kNever, true, "xterm", nullptr, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UseColor(c.when, c.terminal, c.term, c.no_color), c.color)
        << static_cast<int>(c.when) << " " << c.terminal << " "
        << (c.term ? c.term : "-") << " " << (c.no_color ? c.no_color : "-");
}

// What the program writes on standard error (a pipe here) by --color: the
// label and the place coloured, the text plain, as compilers do.
TEST(Messages, CompilerColoursOnlyWhenChosen) {
  testing::TempDir dir;
  std::string bad = dir.Path("bad.c"), missing = dir.Path("missing.c");
  testing::WriteFile(bad, "}\n");
  const std::string plain =
      "nestmark-cli: " + missing + ": No such file or directory\n" + bad +
      ":1:1: warning: '}' closes no open block [stray-close]\n"
      "    1 | }\n      | ^\n";
  const std::string colored =
      "\033[01;31m\033[Knestmark-cli:\033[m\033[K \033[01m\033[K" + missing +
      ":\033[m\033[K No such file or directory\n"
      "\033[01m\033[K" +
      bad +
      ":1:1:\033[m\033[K \033[01;35m\033[Kwarning:\033[m\033[K '}' closes "
      "no open block [stray-close]\n"
      "    1 | }\n      | \033[01;32m\033[K^\033[m\033[K\n";
  struct Case {
    std::vector<std::string> flags;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{}, plain},
      {{"--color=auto"}, plain},  // no terminal
      {{"--color=never"}, plain},
      {{"--color"}, colored},
      {{"--color=always"}, colored},
      {{"--color=always", "--color=never"}, plain},
      // Plain output: no colour and no source line, as GCC's.
      {{"--color=always", "--diagnostics-plain-output"},
       plain.substr(0, plain.size() - 20)},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.flags;
    for (const char* a : {"-W", "-o", "/dev/null"}) args.push_back(a);
    args.push_back(missing);
    args.push_back(bad);
    testing::RunResult r = testing::Run(NESTMARK_CLI, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.err) << ::testing::PrintToString(c.flags);
  }
  // Colour for usage errors too, but never for the hint.
  testing::RunResult usage =
      testing::Run(NESTMARK_CLI, {"--color=always", "--bogus"});
  EXPECT_EQ(usage.status, 2);
  EXPECT_EQ(usage.err,
            "\033[01;31m\033[Knestmark-cli:\033[m\033[K "
            "unrecognized option: --bogus\n"
            "Try 'nestmark-cli --help' for more information.\n");
}

// A list's entry is a place too; here one meant for -0 (git ls-files -z
// without -0), which is refused with no listing.
TEST(Messages, AListEntryIsAPlace) {
  testing::RunResult r = testing::Run(
      NESTMARK_CLI, {"--color=always", "--files-from=-"},
      std::string("a.c\0b.c\0", 8));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "\033[01;31m\033[Knestmark-cli:\033[m\033[K \033[01m\033[Kstandard "
            "input:1:\033[m\033[K a NUL byte in a newline-separated list (-0 "
            "reads lists separated by NULs)\n");
}

// On a terminal, auto colours unless NO_COLOR is set.
TEST(Messages, AutoOnATerminal) {
  NESTMARK_SKIP_WITHOUT_PTY();
  testing::TempDir dir;
  std::string missing = dir.Path("missing.c");
  const std::string plain =
      "nestmark-cli: " + missing + ": No such file or directory\n";
  int out = open("/dev/null", O_WRONLY);
  struct Case {
    std::vector<std::pair<std::string, std::string>> env;
    bool colored;
  };
  for (const Case& c : {Case{{}, true}, Case{{{"NO_COLOR", "1"}}, false},
                        Case{{{"TERM", "dumb"}}, false}}) {
    testing::PtyResult r =
        testing::RunOnPty(NESTMARK_CLI, {"--no-progress", missing}, out, c.env);
    EXPECT_EQ(r.status, 1);
    if (c.colored) {
      EXPECT_NE(r.seen, plain);
      EXPECT_NE(r.seen.find("\033[01;31m"), std::string::npos) << r.seen;
    } else {
      EXPECT_EQ(r.seen, plain) << ::testing::PrintToString(c.env);
    }
  }
  close(out);
}

}  // namespace
}  // namespace nestmark::cli

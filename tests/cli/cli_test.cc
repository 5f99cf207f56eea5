// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// nestmark-cli as a user runs it: arguments, streams, files, exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "run/file_processor.h"
#include "support/files.h"
#include "support/run.h"
#include "support/spawn.h"

namespace nestmark {
namespace {

using testing::ReadFile;
using testing::RunResult;
using testing::TempDir;
using testing::WriteFile;

RunResult Cli(const std::vector<std::string>& args,
              const std::string& input = "", int stdout_fd = -1) {
  return testing::Run(NESTMARK_CLI, args, input, stdout_fd);
}

// The listing the engine writes for `paths` with `options`, one after the
// other in one context.
std::string EngineListing(const std::vector<std::string>& paths,
                          const ProcessOptions& options, TempDir& dir) {
  std::string res = dir.Path("engine-result.txt");
  std::filesystem::remove(res);
  Context ctx(options);
  for (const std::string& p : paths) ProcessFile(ctx, {p}, {res});
  return ReadFile(res);
}

// The header paths of a listing, in order.
std::vector<std::string> HeaderPaths(const std::string& listing) {
  std::vector<std::string> paths;
  const std::string tag = "###########BEGIN OF FILE  ";
  for (size_t at = listing.find(tag); at != std::string::npos;
       at = listing.find(tag, at + 1)) {
    size_t from = at + tag.size();
    paths.push_back(listing.substr(from, listing.find("\r\n", from) - from));
  }
  return paths;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    a = dir.Path("a.c");
    b = dir.Path("b.c");
    WriteFile(a, "int f() {\n\treturn 1; /* open\n");
    WriteFile(b, "{ */ } {\n  x;\n}\n");
  }
  TempDir dir;
  std::string a, b;
};

TEST_F(CliTest, WritesWhatTheEngineWritesForEveryOption) {
  const std::vector<std::pair<std::vector<std::string>, ProcessOptions>> cases =
      {
          {{}, ProcessOptions{}},
          {{"-m", ".", "-s", "2"}, ProcessOptions{'.', 2, false}},
          {{"--marker-code=177", "--keep-indent"},
           ProcessOptions{177, 0, true}},
          {{"--line-buffered", "--spaces=100"},
           ProcessOptions{':', 100, false}},
      };
  for (const auto& [flags, options] : cases) {
    std::vector<std::string> args = flags;
    args.push_back(a);
    args.push_back(b);
    RunResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, EngineListing({a, b}, options, dir))
        << ::testing::PrintToString(flags);
  }
}

// Every CR LF becomes LF, and nothing else changes: header and trailer,
// markers holding LF or CR, a CR before the line end, a path holding LF, a
// piece long enough to be written straight from the line.
TEST_F(CliTest, UnixLineEnds) {
  std::string odd = dir.Path("n\nl.c"), huge = dir.Path("huge.c");
  WriteFile(odd, "x {\r\r\n{ y; \r}\r\n");
  WriteFile(huge, "{" + std::string(3 << 20, 'q') + "\n}\r\n");
  auto crlf_to_lf = [](const std::string& s) {
    std::string r;
    for (size_t i = 0; i < s.size(); ++i)
      if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) r += s[i];
    return r;
  };
  for (const std::vector<std::string>& flags :
       std::vector<std::vector<std::string>>{{},
                                             {"--marker-code=10", "-s", "2"},
                                             {"--marker-code=13", "-k"},
                                             {"--line-buffered"},
                                             {"-j", "3"}}) {
    std::vector<std::string> args = flags;
    args.insert(args.end(), {a, odd, huge, b});
    RunResult crlf = Cli(args);
    args.insert(args.begin(), "--line-ends=lf");
    RunResult lf = Cli(args);
    ASSERT_EQ(crlf.status, 0) << crlf.err;
    ASSERT_EQ(lf.status, 0) << lf.err;
    EXPECT_TRUE(lf.out == crlf_to_lf(crlf.out))
        << ::testing::PrintToString(flags);
  }
}

TEST_F(CliTest, AppendsToTheResultFileWithoutTruncating) {
  std::string res = dir.Path("out.txt");
  WriteFile(res, "earlier\r\n");
  ASSERT_EQ(Cli({"-o", res, a}).status, 0);
  ASSERT_EQ(Cli({"--output=" + res, b}).status, 0);
  std::string one = EngineListing({a}, {}, dir),
              two = EngineListing({b}, {}, dir);
  EXPECT_EQ(ReadFile(res), "earlier\r\n" + one + two);
  // The second run started outside a comment: each start is a fresh state.
  EXPECT_NE(two, EngineListing({a, b}, {}, dir).substr(one.size()));
}

TEST_F(CliTest, ReadsStandardInput) {
  RunResult r = Cli({"-"}, "x {\n}");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(HeaderPaths(r.out), std::vector<std::string>{"-"});
  EXPECT_NE(r.out.find("\r\nx \r\n1:{\r\n1:\r\n}\r\n"), std::string::npos);
  // No SOURCE reads it too, and -o - is standard output, not a file named -
  // (in the folder the program runs in).
  auto in_dir = [&] { return chdir(dir.path().c_str()) == 0; };
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{}, {"-o", "-"}, {"-o-", "-"}}) {
    RunResult same = testing::Run(NESTMARK_CLI, args, "x {\n}", -1, in_dir);
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, r.out) << ::testing::PrintToString(args);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("-")));
}

TEST_F(CliTest, WalksDirectoriesInByteOrder) {
  std::string src = dir.Path("src");
  for (const char* f :
       {"b.c", "a.h", "Z.cpp", "sub/c.cc", "sub/deep/d.hxx", "e.hpp", "f.hh",
        "g.cxx", "notes.txt", "h.C", "cc", "i.c++", "j.inl", "k.CC", "l.cs"})
    WriteFile(src + "/" + f, "{}\n");
  WriteFile(dir.Path("elsewhere/x.c"), "{}\n");
  std::filesystem::create_directory_symlink(dir.Path("elsewhere"),
                                            src + "/linked");
  std::filesystem::create_symlink(src + "/b.c", src + "/l.c");

  RunResult r = Cli({src + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(HeaderPaths(r.out),
            (std::vector<std::string>{
                src + "/Z.cpp", src + "/a.h", src + "/b.c", src + "/e.hpp",
                src + "/f.hh", src + "/g.cxx", src + "/h.C", src + "/i.c++",
                src + "/j.inl", src + "/l.c", src + "/sub/c.cc",
                src + "/sub/deep/d.hxx"}));
  r = Cli({src + "/sub", a});
  EXPECT_EQ(HeaderPaths(r.out),
            (std::vector<std::string>{src + "/sub/c.cc",
                                      src + "/sub/deep/d.hxx", a}));
}

TEST_F(CliTest, UsageErrorsExitTwoWithAHint) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"-m", "ab", "a.c"},
                                             {"--marker-code=0", "a.c"},
                                             {"-s", "101", "a.c"},
                                             {"--nonsense", "a.c"},
                                             {"a.c", "-o"}}) {
    RunResult r = Cli(args);
    EXPECT_EQ(r.status, 2) << ::testing::PrintToString(args);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("nestmark-cli: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("Try 'nestmark-cli --help' for more information.\n"),
              std::string::npos);
  }
}

TEST_F(CliTest, HelpAndVersion) {
  RunResult help = Cli({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: nestmark-cli [OPTION]... [SOURCE]...\n", 0),
            0u);
  for (const char* opt : {"--output", "--marker", "--marker-code", "--spaces",
                          "--keep-indent", "--line-buffered", "--version"})
    EXPECT_NE(help.out.find(opt), std::string::npos) << opt;
  RunResult version = Cli({"--version"});
  EXPECT_EQ(version.status, 0);
  // The GNU form: program, package and version, then copyright and licence.
  EXPECT_EQ(version.out,
            "nestmark-cli (Nestmark) 1.0.0.0\n"
            "Copyright (C) 2026 The Nestmark developers\n"
            "License MIT: <https://opensource.org/licenses/MIT>\n"
            "This is free software: you are free to change and redistribute "
            "it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

TEST_F(CliTest, FailedSourcesAreNamedAndTheRestStillListed) {
  std::string res = dir.Path("out.txt");
  WriteFile(res, "kept\n");
  std::string missing = dir.Path("missing.c");
  RunResult r = Cli({"-o", res, missing, a, dir.path().string() + "/b.c/", b});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: " + missing +
                       ": No such file or directory\n" + "nestmark-cli: " +
                       dir.path().string() + "/b.c/: Not a directory\n");
  EXPECT_EQ(ReadFile(res), "kept\n" + EngineListing({a, b}, {}, dir));
}

TEST_F(CliTest, ResultFailures) {
  struct Case {
    std::string output;
    std::string reason;
  };
  WriteFile(dir.Path("ro/x"), "");
  std::filesystem::permissions(
      dir.Path("ro"),
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  std::vector<Case> cases = {
      {dir.path().string(), "Is a directory"},
      {dir.Path("missing/out.txt"), "No such file or directory"},
      {"/dev/full", "No space left on device"},
  };
  if (geteuid() != 0)
    cases.push_back({dir.Path("ro/out.txt"), "Permission denied"});
  for (const Case& c : cases) {
    RunResult r = Cli({"-o", c.output, a, b});
    EXPECT_EQ(r.status, 1) << c.output;
    EXPECT_EQ(r.err, "nestmark-cli: " + c.output + ": " + c.reason + "\n");
  }
  int full = open("/dev/full", O_WRONLY);
  RunResult r = Cli({a, b}, "", full);
  close(full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: standard output: No space left on device\n");
}

TEST_F(CliTest, RefusesToListTheResultIntoItself) {
  std::string res = dir.Path("out.txt");
  WriteFile(res, "kept {\n");
  std::filesystem::create_symlink(res, dir.Path("link.c"));
  RunResult r = Cli({"-o", res, dir.Path("link.c"), a});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "nestmark-cli: " + dir.Path("link.c") +
                       ": input file is the result file\n");
  EXPECT_EQ(ReadFile(res), "kept {\n" + EngineListing({a}, {}, dir));

  // The same through standard output.
  int fd = open(res.c_str(), O_WRONLY | O_APPEND);
  r = Cli({res}, "", fd);
  close(fd);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "nestmark-cli: " + res + ": input file is the result file\n");
}

}  // namespace
}  // namespace nestmark

namespace nestmark {
namespace {

// Runs `args` with -j 1 and then with more jobs (0: one per processor):
// each must give the same result, messages and exit status. Returns the
// -j 1 run.
RunResult SameForEveryJobCount(const std::vector<std::string>& args,
                               const std::string& input) {
  std::vector<std::string> sequential = {"-j", "1"};
  sequential.insert(sequential.end(), args.begin(), args.end());
  RunResult one = Cli(sequential, input);
  for (const char* jobs : {"2", "3", "8", "0"}) {
    std::vector<std::string> parallel = {"--jobs=" + std::string(jobs)};
    parallel.insert(parallel.end(), args.begin(), args.end());
    RunResult many = Cli(parallel, input);
    EXPECT_EQ(many.status, one.status) << jobs;
    EXPECT_EQ(many.err, one.err) << jobs;
    EXPECT_TRUE(many.out == one.out) << "-j " << jobs << " differs";
  }
  return one;
}

// Files listed on many threads give the bytes and messages one thread
// gives, also when a block comment runs from one file into the next, through
// standard input, a FIFO, a failing source, a file the writer takes over
// from a worker and a large file listed in its turn, with standard input
// closed, and with few descriptors.
TEST(CliJobs, EveryJobCountWritesTheSameResult) {
  TempDir dir;
  std::vector<std::string> args;
  for (int i = 0; i < 40; ++i) {
    std::string path = dir.Path("src/f" + std::to_string(100 + i) + ".c");
    std::string text = "int f" + std::to_string(i) + "() {\n  return 0;\n}\n";
    if (i % 7 == 3) text += "/* left open {\n";
    if (i % 7 == 4) text = "still in it } */ {\n" + text;
    WriteFile(path, text);
  }
  // First, a file a worker takes milliseconds over: the writer does not
  // wait that long and lists it itself, dropping the worker's listing.
  std::string slow;
  while (slow.size() < (2u << 20)) slow += "int s() { if (x) { y(); } }\n";
  WriteFile(dir.Path("src/a_slow.c"), slow);
  std::string big;
  while (big.size() < (5u << 20)) big += "void g() { /* { */ }\n";
  WriteFile(dir.Path("src/zz_big.c"), big + "/*");
  WriteFile(dir.Path("after.c"), "*/ {\n");
  const std::string fifo = dir.Path("fifo.c");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);

  const std::vector<std::string> sources = {
      dir.Path("src"), "-", dir.Path("missing.c"), fifo, dir.Path("after.c")};
  struct Condition {
    std::string name;
    testing::ChildSetup setup;
    std::string input = "{ /* from stdin";
  };
  const std::vector<Condition> conditions = {
      {"as is", {}},
      {"standard input closed", [] { return close(0) == 0; }, ""},
      {"few descriptors", testing::DescriptorLimit(testing::kFewDescriptors)},
  };
  auto run = [&](const std::string& jobs, const Condition& c) {
    std::vector<std::string> all = {"--jobs=" + jobs};
    all.insert(all.end(), sources.begin(), sources.end());
    testing::FifoFeeder feed(fifo, "} /* from a FIFO {\n");
    return testing::Run(NESTMARK_CLI, all, c.input, -1, c.setup);
  };
  std::string reference;
  for (const Condition& c : conditions) {
    const std::string& name = c.name;
    RunResult one = run("1", c);
    ASSERT_EQ(one.status, 1) << name;
    if (reference.empty()) reference = one.out;
    for (const char* jobs : {"2", "3", "8"}) {
      SCOPED_TRACE(name + " -j " + jobs);
      RunResult many = run(jobs, c);
      EXPECT_EQ(many.status, 1);
      EXPECT_EQ(many.err, one.err);
      EXPECT_TRUE(many.out == one.out) << "the listings differ";
    }
  }
  std::string res = dir.Path("out.txt");
  WriteFile(res, "kept\n");
  std::vector<std::string> to_file = {"-j", "4", "-o", res};
  to_file.insert(to_file.end(), sources.begin(), sources.end());
  testing::FifoFeeder feed(fifo, "} /* from a FIFO {\n");
  EXPECT_EQ(Cli(to_file, "{ /* from stdin").status, 1);
  EXPECT_TRUE(ReadFile(res) == "kept\n" + reference);

  // The same with every way of choosing files and every message option:
  // files from a list, globs on the walk, LF line ends, -W in colour,
  // forced progress (the run is too short to draw it).
  WriteFile(dir.Path("src/sub/f.inl"), "{ /* { */\n");
  WriteFile(dir.Path("src/skip/g.c"), "}\n");
  WriteFile(dir.Path("list"), dir.Path("after.c") + "\n\n" +
                                  dir.Path("src/f103.c") + "\n" +
                                  dir.Path("missing.c") + "\n");
  const std::vector<std::string> options = {
      "--exclude-dir=skip", "--exclude=f10?.c",
      "--line-ends=lf",     "--files-from",
      dir.Path("list"),     "-W",
      "--color=always",     "--progress",
      dir.Path("src"),      "-"};
  RunResult one = SameForEveryJobCount(options, "{ /* from stdin");
  ASSERT_EQ(one.status, 1);
  EXPECT_NE(one.out.find("f.inl"), std::string::npos);
  EXPECT_EQ(one.out.find("skip/g.c"), std::string::npos);
}

// Listings larger than the memory that listings made ahead may hold are
// handed to the writer in blocks while they grow, and a line longer than
// that memory is listed in its turn, or, when the writer has begun to write
// its listing, grows past the bound: the bytes are still those of one
// thread.
TEST(CliJobs, LargeListingsGiveTheSameResult) {
  TempDir dir;
  std::string lines;
  while (lines.size() < (1u << 20)) lines += "int f() { return 0; } /* { */\n";
  const std::string wide(26u << 20, 'x');  // one piece of 26 MB
  struct Case {
    std::string name;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"a long line after many", {"{\n", lines + wide + "\n" + lines, "}\n"}},
      {"a long line first", {"{\n", wide + "\n" + lines, "}\n"}},
      {"large files one after another, the last ending in a comment",
       {lines, lines + lines, lines, lines + lines + lines, lines + "/* {\n",
        "} */ {\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args;
    for (size_t i = 0; i < c.texts.size(); ++i) {
      args.push_back(dir.Path(c.name.substr(0, 8) + std::to_string(i) + ".c"));
      WriteFile(args.back(), c.texts[i]);
    }
    RunResult one = SameForEveryJobCount(args, "");
    EXPECT_EQ(one.status, 0);
  }
}

// -n numbers the listing the engine writes, at every -j, also a piece
// long enough to be written straight from its line; beside the views it
// numbers the -o listing alone.
TEST(CliLineNumbers, TheListingAloneAtEveryJobCount) {
  TempDir dir;
  const std::string a = dir.Path("a.c"), huge = dir.Path("huge.c"),
                    b = dir.Path("b.c");
  WriteFile(a, "int f() {\n\treturn 1; /* open\n");
  WriteFile(huge, "{" + std::string(3 << 20, 'q') + "\n}\r\n");
  WriteFile(b, "{ */ } {\n  x;\n}\n");
  ProcessOptions numbered;
  numbered.LineNumbers = true;
  RunResult one = SameForEveryJobCount({"-n", a, huge, b}, "");
  ASSERT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(one.out == EngineListing({a, huge, b}, numbered, dir));
  EXPECT_NE(one.out.find("\r\n1\tint f() \r\n1+\t1:{\r\n"), std::string::npos);

  const std::string with = dir.Path("with.txt"), without = dir.Path("w.txt");
  RunResult r = Cli({"-n", "--json=" + with + "l", "-o", with, a, b});
  RunResult plain = Cli({"--json=" + without + "l", "-o", without, a, b});
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(ReadFile(with), EngineListing({a, b}, numbered, dir));
  EXPECT_EQ(ReadFile(with + "l"), ReadFile(without + "l"));
}

}  // namespace
}  // namespace nestmark

namespace nestmark {
namespace {

TEST(CliWarnings, CompilerStyleLinesAndExitStatus) {
  TempDir dir;
  std::string bad = dir.Path("bad.c"), good = dir.Path("good.c");
  WriteFile(bad, "x;\n}\n#ifdef A\n{\n#endif\n#ifdef A\n}\n#endif\n");
  WriteFile(good, "int f() {\n}\n");
  // "x;" then "}" at depth 0; the second #ifdef A closes what the first
  // opened, an idiom that gives no finding.
  RunResult plain = Cli({"-j", "1", good, bad});
  RunResult on = Cli({"-W", "-j", "1", good, bad});
  EXPECT_EQ(on.status, 0);
  EXPECT_EQ(on.out, plain.out);  // the listing does not change
  EXPECT_EQ(on.err,
            bad +
                ":2:1: warning: '}' closes no open block [stray-close]\n"
                "    2 | }\n"
                "      | ^\n");
  // Under the listing's rules, without the source line.
  EXPECT_EQ(
      Cli({"-W", "--view-rules=listing", "--no-diagnostics-show-caret", bad})
          .err,
      bad + ":2:1: warning: '}' closes no open block [stray-close]\n" + bad +
          ":9: warning: the brace balance is -1, not 0 "
          "[brace-balance]\n");
  EXPECT_EQ(Cli({"--warnings=error", good, bad}).status, 3);
  EXPECT_EQ(Cli({"--warnings=error", good}).status, 0);
  EXPECT_EQ(Cli({"--warnings=error", good, dir.Path("missing.c"), bad}).status,
            1);
  EXPECT_EQ(Cli({"--warnings=loud", good}).status, 2);
  // Listed on several threads, the findings come in the same order.
  RunResult many = Cli({"-W", "-j", "4", bad, good, bad, good, bad});
  EXPECT_EQ(many.err, on.err + on.err + on.err);
}

// A configuration rules branches out of the findings, never changes the
// listing, and what it cannot read is reported with the sources still
// listed.
TEST(CliWarnings, UnderAConfiguration) {
  TempDir dir;
  const std::string src = dir.Path("c.c"), config = dir.Path(".config"),
                    defs = dir.Path("defs.h");
  WriteFile(src,
            "int f(void)\n{\n#ifdef CONFIG_A\n  if (x) {\n#else\n  if (y) "
            "{\n  {\n#endif\n  }\n}\n");
  WriteFile(config, "CONFIG_A=y\nCONFIG_B\n");
  WriteFile(defs, "#define CONFIG_A 1\n");
  const RunResult plain = Cli({"-W", src});
  const std::string finding = plain.err;
  EXPECT_NE(finding.find(src + ":5:1: warning: the branches of this "
                               "conditional change the depth by +1, +2"),
            std::string::npos);
  for (const std::vector<std::string>& known :
       {std::vector<std::string>{"-DCONFIG_A"}, {"-U", "CONFIG_A"},
        {"--defines-from=" + defs}}) {
    std::vector<std::string> args = known;
    args.push_back("-W");
    args.push_back(src);
    const RunResult r = Cli(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, plain.out);
  }
  EXPECT_EQ(Cli({"-W", "-DCONFIG_B", src}).err, finding);
  const RunResult bad =
      Cli({"-W", "--kconfig=" + config, "--defines-from=" + dir.Path("none.h"),
           "-D", "1A", src});
  EXPECT_EQ(bad.status, 0);
  EXPECT_EQ(bad.out, plain.out);
  EXPECT_EQ(bad.err, "nestmark-cli: " + config +
                         ":2: not NAME=VALUE or a comment\n"
                         "nestmark-cli: " +
                         dir.Path("none.h") +
                         ": No such file or directory\n"
                         "nestmark-cli: -D 1A: not a macro name\n");
}

// Each source's own compile line from compile_commands.json: its -D and
// its -include'd header rule branches out; a source without an entry, a
// header that cannot be read and a file that is no JSON are each told once,
// and every source is still listed.
TEST(CliWarnings, UnderEachSourcesCompileLine) {
  TempDir dir;
  const std::string body =
      "int f(void)\n{\n#if defined(A) && B == 2\n  if (x) {\n#else\n  if "
      "(y) {\n  {\n#endif\n  }\n}\n";
  const std::string a = dir.Path("a.c"), b = dir.Path("b.c"),
                    c = dir.Path("c.c"), db = dir.Path("compile_commands.json");
  for (const std::string& s : {a, b, c}) WriteFile(s, body);
  WriteFile(dir.Path("pre.h"), "#define B 2\n");
  WriteFile(db, "[{\"directory\": \"" + dir.Path("") +
                    "\", \"file\": \"a.c\",\n"
                    "  \"command\": \"cc -D 'A' -include pre.h a.c\"},\n"
                    " {\"directory\": \"" + dir.Path("") +
                    "\", \"file\": \"c.c\",\n"
                    "  \"arguments\": [\"cc\", \"-DA\", \"-include\", "
                    "\"gone.h\"]}]\n");
  const RunResult plain = Cli({"-W", "-j", "1", a, b});
  const std::string finding_of_b = Cli({"-W", b}).err;
  for (const std::string& given : {db, dir.Path("")}) {
    const RunResult r =
        Cli({"-W", "-j", "1", "--compile-commands=" + given, a, b, c, c});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Cli({"-j", "1", a, b, c, c}).out);
    const std::string named =
        given == db ? db : dir.Path("") + "compile_commands.json";
    EXPECT_EQ(r.err, "nestmark-cli: " + b + ": no entry in " + named + "\n" +
                         finding_of_b + "nestmark-cli: " + dir.Path("gone.h") +
                         ": No such file or directory\n" +
                         Cli({"-W", c}).err + Cli({"-W", c}).err)
        << given;
  }
  WriteFile(db, "[\n{\"directory\": 1,\n");
  const RunResult broken =
      Cli({"-W", "-j", "1", "--compile-commands=" + db, a, b});
  EXPECT_EQ(broken.status, 0);
  EXPECT_EQ(broken.err, "nestmark-cli: " + db + ":3: not JSON\n" + plain.err);
}

// --check reports as -W does, writes nothing else, and tells by its status
// whether there was a finding; trouble is 2 whatever was found.
TEST(CliWarnings, CheckReportsWithoutAListing) {
  TempDir dir;
  std::string bad = dir.Path("bad.c"), good = dir.Path("good.c");
  WriteFile(bad, "x;\n}\n");
  WriteFile(good, "int f() {\n}\n");
  RunResult found = Cli({"--check", good, bad});
  EXPECT_EQ(found.status, 1);
  EXPECT_EQ(found.out, "");
  EXPECT_EQ(found.err, Cli({"-W", "-o", "/dev/null", good, bad}).err);
  RunResult clean = Cli({"--check", "-j", "4", good, good});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out + clean.err, "");
  EXPECT_EQ(Cli({"--check", good, dir.Path("missing.c"), bad}).status, 2);
  EXPECT_EQ(Cli({"--check", "-Werror", bad}).status, 1);
  for (const std::string& other : std::vector<std::string>{
           "--output=" + dir.Path("l.txt"), "--json=-", "--html=v"}) {
    RunResult r = Cli({"--check", other, good});
    EXPECT_EQ(r.status, 2) << other;
    EXPECT_NE(r.err.find("--check writes no listing"), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("l.txt")));
  // The SARIF log on standard output takes it alone.
  EXPECT_EQ(Cli({"--sarif=-", good}).status, 2);
  RunResult sarif = Cli({"--check", "--sarif=-", bad});
  EXPECT_EQ(sarif.status, 1);
  EXPECT_NE(sarif.out.find("\"ruleId\":\"stray-close\""), std::string::npos);
  EXPECT_EQ(
      Cli({"--check", "--sarif=" + dir.Path("no/such/x.sarif"), good}).status,
      1);
}

}  // namespace
}  // namespace nestmark

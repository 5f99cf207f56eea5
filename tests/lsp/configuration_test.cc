// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The server under a configuration: what the settings know, the lines
// they rule out as semantic tokens and inactive regions, hover telling
// why, and faults in what the settings name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/client.h"
#include "lsp/knowledge.h"
#include "support/files.h"

namespace nestmark::lsp {
namespace {

using nestmark::testing::TempDir;
using nestmark::testing::WriteFile;
using testing::Client;

constexpr const char* kSample =
    "#define LOCAL 1\n"                   // 0
    "#ifdef A\n"                          // 1
    "int a;\n"                            // 2
    "#else\n"                             // 3
    "int not_a;\n"                        // 4
    "#endif\n"                            // 5
    "#if defined(CONFIG_SMP) && LOCAL\n"  // 6
    "int smp;\n"                          // 7
    "#elif IS_ENABLED(CONFIG_PM)\n"       // 8
    "\n"                                  // 9: empty, no token
    "int pm;\n"                           // 10
    "#endif\n";

// The lines the tokens cover, each checked to span its whole line.
std::vector<int> TokenLines(const json& data, const std::string& text) {
  std::vector<std::string> lines;
  for (size_t b = 0, e; b < text.size(); b = e + 1) {
    e = text.find('\n', b);
    lines.push_back(text.substr(b, e - b));
  }
  std::vector<int> out;
  int line = 0;
  for (size_t i = 0; i + 4 < data.size(); i += 5) {
    line += data[i].get<int>();
    EXPECT_EQ(data[i + 1], 0);
    EXPECT_EQ(data[i + 2].get<size_t>(),
              lines.at(static_cast<size_t>(line)).size());
    EXPECT_EQ(data[i + 3], 0);  // "comment"
    EXPECT_EQ(data[i + 4], 1);  // "inactive"
    out.push_back(line);
  }
  return out;
}

json Tokens(Client& c, const std::string& uri) {
  return c.Result("textDocument/semanticTokens/full",
                  {{"textDocument", Client::Doc(uri)}});
}

std::string HoverText(Client& c, const std::string& uri, int line) {
  const json h = c.At("textDocument/hover", uri, line, 1);
  return h.is_null() ? "" : h["contents"]["value"].get<std::string>();
}

// The first line of the hover: the branch's answer.
std::string Why(Client& c, const std::string& uri, int line) {
  const std::string h = HoverText(c, uri, line);
  return h.substr(0, h.find('\n'));
}

TEST(Configuration, EachSourceRulesOutItsLinesAndTellsWhy) {
  TempDir dir;
  const std::string kconfig = dir.Path(".config");
  WriteFile(kconfig, "CONFIG_SMP=y\n# CONFIG_PM is not set\n");
  const std::string header = dir.Path("autoconf.h");
  WriteFile(header, "#define CONFIG_SMP 1\n#define A 1\n");
  struct Case {
    json options;
    std::vector<int> inactive;
    int line;
    std::string why;
  };
  const Case cases[] = {
      // Nothing given: nothing answered, not even the file's own lines.
      {json::object(), {}, 1, "#ifdef A"},
      {{{"defines", {"A"}}}, {4}, 1, "active: A=1 by -D A"},
      {{{"defines", {"A"}}},
       {4},
       3,
       "inactive: the branch at line 2 is compiled"},
      {{{"undefines", {"A"}}}, {2}, 1, "inactive: A undefined by -U A"},
      {{{"undefines", {"A"}}},
       {2},
       3,
       "active: every branch above is ruled out"},
      {{{"undefines", {"A"}}},
       {2},
       6,
       "unknown: CONFIG_SMP is not known; LOCAL=1 above in this file"},
      {{{"kconfig", kconfig}},
       {10},
       6,
       "active: CONFIG_SMP=1 from " + kconfig + "; LOCAL=1 above in this file"},
      {{{"kconfig", kconfig}},
       {10},
       8,
       "inactive: the branch at line 7 is compiled"},
      // A relative path is read under the workspace's root; -D and -U
      // override the files.
      {{{"definesFrom", "autoconf.h"}, {"undefines", {"CONFIG_SMP"}}},
       {4, 7},
       1,
       "active: A=1 from " + header},
      // The file's own lines override what is given.
      {{{"nestmark",
         {{"defines", {"A", "LOCAL=0"}}, {"undefines", {"CONFIG_SMP"}}}}},
       {4, 7},
       6,
       "inactive: CONFIG_SMP undefined by -U CONFIG_SMP; LOCAL=1 above in this "
       "file"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.options.dump());
    Client d;
    json init = {
        {"processId", nullptr},
        {"rootUri", "file://" + dir.path().string()},
        {"capabilities",
         {{"textDocument", {{"hover", {{"contentFormat", {"plaintext"}}}}}}}},
        {"initializationOptions", k.options}};
    const json r = d.Result("initialize", init);
    EXPECT_TRUE(r["capabilities"]["semanticTokensProvider"]["full"]["delta"]);
    d.Notify("initialized");
    d.Open("file:///s.c", kSample);
    EXPECT_EQ(TokenLines(Tokens(d, "file:///s.c")["data"], kSample),
              k.inactive);
    EXPECT_EQ(Why(d, "file:///s.c", k.line), k.why);
    for (const json& m : d.sent)
      EXPECT_NE(m.value("method", ""), "window/showMessage") << m.dump();
  }
}

TEST(Configuration, ASettingsChangeAndAnEditAnswerAtOnce) {
  Client c;
  c.Initialize(
      {{"workspace", {{"semanticTokens", {{"refreshSupport", true}}}}}},
      {{"undefines", {"Z"}}});
  const std::string text =
      "#define X 0\n#if X\nint x;\nint y;\n#endif\n#ifdef Y\nint z;\n#endif\n";
  c.Open("file:///e.c", text);
  const json first = Tokens(c, "file:///e.c");
  EXPECT_EQ(TokenLines(first["data"], text), (std::vector<int>{2, 3}));

  // The file's own #define, edited: the lines below come back, as a delta
  // from the tokens sent.
  c.Notify("textDocument/didChange", json::parse(R"({
      "textDocument": {"uri": "file:///e.c", "version": 2},
      "contentChanges": [{"range": {"start": {"line": 0, "character": 10},
                                    "end": {"line": 0, "character": 11}},
                          "text": "1"}]})"));
  const json delta = c.Result("textDocument/semanticTokens/full/delta",
                              {{"textDocument", Client::Doc("file:///e.c")},
                               {"previousResultId", first["resultId"]}});
  ASSERT_EQ(delta["edits"].size(), 1u) << delta.dump();
  EXPECT_EQ(delta["edits"][0]["start"], 0);
  EXPECT_EQ(delta["edits"][0]["deleteCount"], 10);
  EXPECT_EQ(delta["edits"][0]["data"], json::array());
  EXPECT_NE(delta["resultId"], first["resultId"]);

  // A new setting: the client is asked to refresh, and the next answer
  // is under it; an id it no longer has gets the whole data.
  c.sent.clear();
  c.Notify("workspace/didChangeConfiguration",
           {{"settings", {{"nestmark", {{"undefines", {"Y"}}}}}}});
  bool refresh = false;
  for (const json& m : c.sent)
    refresh |= m.value("method", "") == "workspace/semanticTokens/refresh";
  EXPECT_TRUE(refresh);
  const json stale = c.Result("textDocument/semanticTokens/full/delta",
                              {{"textDocument", Client::Doc("file:///e.c")},
                               {"previousResultId", "none"}});
  EXPECT_EQ(TokenLines(stale["data"], text), (std::vector<int>{6}));
  const json range = c.Result("textDocument/semanticTokens/range",
                              {{"textDocument", Client::Doc("file:///e.c")},
                               {"range",
                                {{"start", {{"line", 0}, {"character", 0}}},
                                 {"end", {{"line", 5}, {"character", 0}}}}}});
  EXPECT_EQ(range["data"], json::array());
}

TEST(Configuration, InactiveRegionsForAClientThatTakesThem) {
  Client c;
  c.Initialize(
      {{"textDocument",
        {{"inactiveRegionsCapabilities", {{"inactiveRegions", true}}}}}},
      {{"defines", {"A"}}});
  // "é" is two UTF-16 units: a region ends where its last line ends.
  const std::string text = "#ifndef A\nint a;\n\xc3\xa9\n#endif\nint b;\n";
  c.Open("file:///r.c", text);
  json regions;
  for (const json& m : c.sent)
    if (m.value("method", "") == "textDocument/inactiveRegions")
      regions = m["params"];
  ASSERT_FALSE(regions.is_null());
  EXPECT_EQ(regions["textDocument"]["uri"], "file:///r.c");
  EXPECT_EQ(regions["regions"],
            json::parse(R"([{"start":{"line":1,"character":0},
                              "end":{"line":2,"character":1}}])"));
  // The lines go there alone, not into the tokens too, as with clangd.
  EXPECT_EQ(Tokens(c, "file:///r.c")["data"], json::array());
}

TEST(Configuration, FaultsAreShownAndTheRestHolds) {
  TempDir dir;
  const std::string kconfig = dir.Path("bad.config");
  WriteFile(kconfig, "CONFIG_A=y\nthis is no line\n");
  Client c;
  c.Initialize({}, {{"kconfig", kconfig},
                    {"definesFrom", dir.Path("missing.h")},
                    {"defines", {"1X", "B"}},
                    {"undefines", 7}});
  std::string shown;
  for (const json& m : c.sent)
    if (m.value("method", "") == "window/showMessage")
      shown += m["params"]["message"].get<std::string>() + "\n";
  EXPECT_NE(shown.find(kconfig + ":2: "), std::string::npos) << shown;
  EXPECT_NE(shown.find(dir.Path("missing.h") + ": "), std::string::npos)
      << shown;
  EXPECT_NE(shown.find("1X"), std::string::npos) << shown;
  const std::string text = "#if CONFIG_A && B\nint a;\n#else\nint b;\n#endif\n";
  c.Open("file:///f.c", text);
  EXPECT_TRUE(c.Published("file:///f.c").is_array());
  EXPECT_EQ(TokenLines(Tokens(c, "file:///f.c")["data"], text),
            (std::vector<int>{3}));
}

// Every message of `method` the server sent, joined.
std::string Sent(const Client& c, const std::string& method) {
  std::string out;
  for (const json& m : c.sent)
    if (m.value("method", "") == method)
      out += m["params"]["message"].get<std::string>() + "\n";
  return out;
}

TEST(Configuration, EachSourceUnderItsCompileLine) {
  TempDir dir;
  const std::string root = dir.path().string();
  WriteFile(dir.Path("build/compile_commands.json"),
            R"([{"directory": ")" + root + R"(", "file": "a.c",
                 "command": "cc -DA -UB -c a.c"}])");
  const std::string text =
      "#ifdef A\nint a;\n#endif\n#ifdef B\nint b;\n#endif\n";
  Client c;
  c.Result("initialize", {{"processId", nullptr},
                          {"rootUri", "file://" + root},
                          {"capabilities", json::object()},
                          {"initializationOptions", {{"undefines", {"A"}}}}});
  c.Notify("initialized");
  // Its own -D over the settings' -U; a source with no entry under the
  // settings alone, said once; a header with none, in the log.
  c.Open("file://" + root + "/a.c", text);
  c.Open("file://" + root + "/other.c", text);
  c.Open("file://" + root + "/other.c", text);
  c.Open("file://" + root + "/a.h", text);
  EXPECT_EQ(TokenLines(Tokens(c, "file://" + root + "/a.c")["data"], text),
            (std::vector<int>{4}));
  EXPECT_EQ(TokenLines(Tokens(c, "file://" + root + "/other.c")["data"], text),
            (std::vector<int>{1}));
  const std::string db = dir.Path("build/compile_commands.json");
  EXPECT_EQ(Sent(c, "window/showMessage"),
            dir.Path("other.c") + ": no entry in " + db + "\n");
  EXPECT_EQ(Sent(c, "window/logMessage"),
            dir.Path("a.h") + ": no entry in " + db + "\n");

  // A database found is a configuration even with no settings and no -D
  // on the line: the file's own lines count.
  WriteFile(dir.Path("compile_commands.json"),
            R"([{"directory": ")" + root +
                R"(", "file": "b.c", "command": "cc -c b.c"}])");
  Client bare;
  bare.Result("initialize", {{"processId", nullptr},
                             {"rootUri", "file://" + root},
                             {"capabilities", json::object()}});
  const std::string own = "#define X 0\n#if X\nint x;\n#endif\n";
  bare.Open("file://" + root + "/b.c", own);
  EXPECT_EQ(TokenLines(Tokens(bare, "file://" + root + "/b.c")["data"], own),
            (std::vector<int>{2}));

  // A database that is no JSON, named by the settings: told, and every
  // document is served under the rest.
  WriteFile(dir.Path("bad/compile_commands.json"), "[{\"file\": ");
  c.sent.clear();
  c.Notify("workspace/didChangeConfiguration",
           {{"settings", {{"compileCommands", "bad"}}}});
  EXPECT_NE(Sent(c, "window/showMessage")
                .find(dir.Path("bad/compile_commands.json") + ":"),
            std::string::npos)
      << Sent(c, "window/showMessage");
  EXPECT_EQ(TokenLines(Tokens(c, "file://" + root + "/a.c")["data"], text),
            (std::vector<int>{1}));
}

TEST(Configuration, WorkspaceFilesFromUris) {
  EXPECT_EQ(PathOfUri("file:///a%20b/c%2Ed.c"), "/a b/c.d.c");
  EXPECT_EQ(PathOfUri("file://localhost/x"), "/x");
  EXPECT_EQ(PathOfUri("file://other/x"), "");
  EXPECT_EQ(PathOfUri("untitled:1"), "");
  EXPECT_EQ(PathOfUri("file:///a%00b"), "");
  TempDir dir;
  WriteFile(dir.Path("build/compile_commands.json"), "[]");
  Settings s;
  EXPECT_EQ(CompileCommandsPath(s, dir.path().string()),
            dir.Path("build/compile_commands.json"));
  WriteFile(dir.Path("compile_commands.json"), "[]");
  EXPECT_EQ(CompileCommandsPath(s, dir.path().string()),
            dir.Path("compile_commands.json"));
  s.compile_commands = "build";
  EXPECT_EQ(CompileCommandsPath(s, dir.path().string()),
            dir.Path("build/compile_commands.json"));
}

}  // namespace
}  // namespace nestmark::lsp

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The server through its messages: the lifecycle and its errors, text
// sync, and every answer about a document.
#include "lsp/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/client.h"

namespace nestmark::lsp {
namespace {

using testing::Client;

// Two heads under #ifdef/#else share one body, with a block comment and an
// #if inside.
constexpr const char* kPort =
    "#ifdef WIN32\n"  // 0
    "int open_port(HANDLE h) {\n"
    "#else\n"
    "int open_port(int fd) {\n"
    "#endif\n"
    "  /* the port\n"  // 5
    "     is open */\n"
    "#if DEBUG\n"
    "  log(fd);\n"
    "#endif\n"
    "  if (ready(fd)) {\n"  // 10
    "    return 1;\n"
    "  }\n"
    "  return 0;\n"
    "}\n";

// startLine-endLine:kind for every fold.
std::vector<std::string> Spans(const json& folds) {
  std::vector<std::string> out;
  for (const json& f : folds)
    out.push_back(std::to_string(f["startLine"].get<int>()) + "-" +
                  std::to_string(f["endLine"].get<int>()) + ":" +
                  f["kind"].get<std::string>());
  return out;
}

int ErrorCode(const json& response) {
  return response.contains("error") ? response["error"]["code"].get<int>() : 0;
}

TEST(Lifecycle, ErrorsAsTheProtocolSays) {
  Client c;
  EXPECT_EQ(ErrorCode(c.Call("textDocument/hover")), -32002);
  c.Open("file:///early.c", "{");  // a notification before initialize: dropped
  EXPECT_EQ(c.server.documents(), 0u);
  const json init = c.Initialize();
  EXPECT_EQ(init["capabilities"]["textDocumentSync"]["change"], 2);
  EXPECT_EQ(init["serverInfo"]["name"], "nestmark-lsp");
  EXPECT_EQ(ErrorCode(c.Call("initialize")), -32600);
  EXPECT_EQ(ErrorCode(c.Call("textDocument/unknown")), -32601);
  EXPECT_EQ(ErrorCode(c.Call("textDocument/foldingRange", {{"x", 1}})), -32602);
  EXPECT_EQ(ErrorCode(c.Call("textDocument/foldingRange",
                             {{"textDocument", Client::Doc("file:///none")}})),
            -32602);
  // Not JSON, too deep, no method: an error each, and the server goes on.
  for (const std::string& body :
       {std::string("{\"jsonrpc\":"), std::string(1000, '['),
        std::string("{\"jsonrpc\":\"2.0\",\"id\":7}"),
        std::string("{\"jsonrpc\":\"2.0\",\"method\":\"x\",\"id\":[1]}")}) {
    c.sent.clear();
    c.server.Receive(body);
    ASSERT_EQ(c.sent.size(), 1u) << body.substr(0, 40);
    EXPECT_EQ(ErrorCode(c.sent[0]),
              body[0] == '[' || body.size() < 12 ? -32700 : -32600);
  }
  EXPECT_EQ(c.Result("shutdown"), nullptr);
  EXPECT_EQ(ErrorCode(c.Call("textDocument/hover")), -32600);
  EXPECT_FALSE(c.server.exited());
  c.Notify("exit");
  EXPECT_TRUE(c.server.exited());
  EXPECT_EQ(c.server.exit_code(), 0);

  Client d;
  d.Initialize();
  d.Notify("exit");
  EXPECT_EQ(d.server.exit_code(), 1);  // no shutdown first
}

TEST(Lifecycle, CancelReachesWaitingRequests) {
  Client c;
  c.Initialize();
  c.Open("file:///a.c", kPort);
  c.sent.clear();
  auto req = [](int id) {
    return json{{"jsonrpc", "2.0"},
                {"id", id},
                {"method", "textDocument/foldingRange"},
                {"params", {{"textDocument", Client::Doc("file:///a.c")}}}}
        .dump();
  };
  const std::string cancel = json{
      {"jsonrpc", "2.0"},
      {"method", "$/cancelRequest"},
      {"params", {{"id", 1}}}}.dump();
  std::vector<std::string> bodies{req(1), req(2), cancel};
  c.server.Batch(bodies);
  EXPECT_EQ(ErrorCode(c.Response(1)), -32800);
  EXPECT_TRUE(c.Response(2).contains("result"));
}

TEST(Lifecycle, NegotiatesThePositionEncoding) {
  // "é{" leaves its brace open: the finding's column tells the encoding.
  struct Case {
    json offered;
    std::string chosen;
    int character;
  };
  const Case cases[] = {
      {json::array({"utf-16", "utf-8"}), "utf-8", 3},
      {json::array({"utf-32"}), "utf-16", 2},
      {nullptr, "utf-16", 2},
  };
  for (const Case& k : cases) {
    Client c;
    json caps = json::object();
    if (!k.offered.is_null()) caps["general"]["positionEncodings"] = k.offered;
    EXPECT_EQ(c.Initialize(caps)["capabilities"]["positionEncoding"], k.chosen);
    c.Open("file:///e.c", "😀é{\n");
    const json d = c.Published("file:///e.c");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0]["range"]["start"]["character"], k.chosen == "utf-8" ? 6 : 3);
    (void)k.character;
  }
}

// Each edit in UTF-16 positions, applied to the document as the client
// holds it; the answers afterwards are those of the text opened fresh.
TEST(TextSync, EditsGiveTheAnswersOfTheTextOpenedFresh) {
  struct Edit {
    int l0, c0, l1, c1;
    std::string text;
  };
  struct Case {
    std::string before, after;
    std::vector<Edit> edits;
  };
  const Case cases[] = {
      {"int f() {\n}\n",
       "int f() {\n  if (x) {\n  }\n}\n",
       {{1, 0, 1, 0, "  if (x) {\n"}, {2, 0, 2, 0, "  }\n"}}},
      {"a\r\nb {\r\n}\r\n",
       "a\r\nb {\r\nc;\r\n}\r\n",
       {{1, 3, 1, 3, "\r\nc;"}}},
      // A lone CR made CR LF, then the LF taken away again.
      {"x {\ry\r}\n", "x {\r\ny\r}\n", {{1, 0, 1, 0, "\n"}}},
      {"x {\ry\r}\n", "x {\ry\r}\n", {{1, 0, 1, 0, "\n"}, {0, 3, 1, 0, "\r"}}},
      // After a surrogate pair, and with a range past the line's end.
      {"😀{\n}\n", "😀{ int a; \n}\n", {{0, 3, 0, 99, " int a; "}}},
      {"#ifdef A\nint f() {\n#else\nint g() {\n#endif\n}\n",
       "#ifdef A\n}\n",
       {{1, 0, 5, 0, ""}}},
  };
  for (const Case& k : cases) {
    Client c;
    c.Initialize();
    c.Open("file:///e.c", k.before);
    json changes = json::array();
    for (const Edit& e : k.edits)
      changes.push_back({{"range",
                          {{"start", {{"line", e.l0}, {"character", e.c0}}},
                           {"end", {{"line", e.l1}, {"character", e.c1}}}}},
                         {"text", e.text}});
    c.Notify("textDocument/didChange",
             {{"textDocument", {{"uri", "file:///e.c"}, {"version", 2}}},
              {"contentChanges", changes}});
    c.Open("file:///f.c", k.after);
    EXPECT_EQ(c.Folds("file:///e.c"), c.Folds("file:///f.c")) << k.after;
    EXPECT_EQ(c.Published("file:///e.c"), c.Published("file:///f.c"));
    for (int line = 0; line < 4; ++line)
      EXPECT_EQ(c.At("textDocument/hover", "file:///e.c", line, 1),
                c.At("textDocument/hover", "file:///f.c", line, 1));
  }
  // A change without a range replaces the whole text.
  Client c;
  c.Initialize();
  c.Open("file:///g.c", "{");
  c.Notify("textDocument/didChange",
           {{"textDocument", {{"uri", "file:///g.c"}, {"version", 2}}},
            {"contentChanges", {{{"text", "int x;\n"}}}}});
  EXPECT_EQ(c.Published("file:///g.c"), json::array());
}

TEST(Folding, EveryBlockBranchAndComment) {
  Client c;
  c.Initialize();
  c.Open("file:///port.c", kPort);
  // Both heads fold the shared body; each branch folds up to the next
  // directive; the comment folds as a comment.
  EXPECT_EQ(Spans(c.Folds("file:///port.c")),
            (std::vector<std::string>{"0-1:region", "1-13:region", "2-3:region",
                                      "3-13:region", "5-6:comment",
                                      "7-8:region", "10-11:region"}));
}

TEST(Folding, BlocksAfterAStrayCloseAndCommentsSplitByBackslashNewline) {
  Client c;
  c.Initialize();
  // The stray '}' closes nothing: the function after it folds, and so does
  // the comment whose "*/" a backslash-newline splits.
  c.Open("file:///s.c", "}\nint f(void) {\n  g();\n}\n/* a\n *\\\n/ int x;\n");
  EXPECT_EQ(Spans(c.Folds("file:///s.c")),
            (std::vector<std::string>{"1-2:region", "4-6:comment"}));
}

TEST(Folding, HonoursTheClientsFoldingCapabilities) {
  Client c;
  c.Initialize({{"textDocument",
                 {{"foldingRange",
                   {{"lineFoldingOnly", true},
                    {"rangeLimit", 3},
                    {"foldingRange", {{"collapsedText", true}}}}}}}});
  c.Open("file:///port.c", kPort);
  const json folds = c.Folds("file:///port.c");
  ASSERT_EQ(folds.size(), 3u);
  for (const json& f : folds) EXPECT_FALSE(f.contains("startCharacter"));
  EXPECT_EQ(folds[0]["collapsedText"], "#ifdef WIN32 …");
  EXPECT_EQ(folds[1]["collapsedText"], "{…}");

  Client d;
  d.Initialize();
  d.Open("file:///port.c", kPort);
  EXPECT_EQ(d.Folds("file:///port.c")[1]["startCharacter"], 25);
  EXPECT_FALSE(d.Folds("file:///port.c")[1].contains("collapsedText"));
}

TEST(Diagnostics, FindingsWithTheirCausesClearedOnClose) {
  Client c;
  c.Initialize();
  c.Open("file:///b.c",
         "void f() {\n"
         "#ifdef A\n"
         "  if (a) {\n"
         "#else\n"
         "  if (b) {\n"
         "  }\n"
         "#endif\n"
         "}\n"
         "int g() {\n");
  json d = c.Published("file:///b.c");
  ASSERT_EQ(d.size(), 2u) << d.dump();
  if (d[0]["code"] != "branch-depth") std::swap(d[0], d[1]);
  EXPECT_EQ(d[0]["code"], "branch-depth");
  EXPECT_EQ(d[0]["source"], "nestmark");
  EXPECT_EQ(d[0]["severity"], 2);
  EXPECT_EQ(d[0]["relatedInformation"][0]["location"]["range"]["start"]["line"],
            1);  // the #ifdef
  EXPECT_EQ(d[1]["code"], "unclosed-block");
  EXPECT_EQ(d[1]["range"]["start"], (json{{"line", 8}, {"character", 8}}));
  EXPECT_EQ(d[1]["relatedInformation"][0]["location"]["range"]["start"],
            (json{{"line", 8}, {"character", 8}}));

  // A lone CR ends no line of the engine's, but positions follow the
  // protocol's lines.
  c.Open("file:///cr.c", "x;\r  {\n");
  const json cr = c.Published("file:///cr.c");
  ASSERT_EQ(cr.size(), 1u);
  EXPECT_EQ(cr[0]["range"]["start"], (json{{"line", 1}, {"character", 2}}));

  c.Notify("textDocument/didClose",
           {{"textDocument", Client::Doc("file:///b.c")}});
  EXPECT_EQ(c.Published("file:///b.c"), json::array());
  EXPECT_EQ(c.server.documents(), 1u);
}

TEST(Answers, SelectionHoverHighlight) {
  Client c;
  c.Initialize();
  c.Open("file:///port.c", kPort);
  // Inside the #if DEBUG branch: the branch, the conditional, the body,
  // the document.
  json sel = c.Result("textDocument/selectionRange",
                      {{"textDocument", Client::Doc("file:///port.c")},
                       {"positions", {{{"line", 8}, {"character", 4}}}}});
  std::vector<int> starts;
  for (const json* r = &sel[0];; r = &(*r)["parent"]) {
    starts.push_back((*r)["range"]["start"]["line"].get<int>());
    if (!r->contains("parent")) break;
  }
  EXPECT_EQ(starts, (std::vector<int>{7, 7, 1, 0}));

  const std::string hover =
      c.At("textDocument/hover", "file:///port.c", 11, 4)["contents"]["value"];
  EXPECT_NE(hover.find("1:2:return 1;"), std::string::npos) << hover;
  EXPECT_NE(hover.find("block 1, line 2: `int open_port(HANDLE h) {`"),
            std::string::npos);
  const std::string in_branch =
      c.At("textDocument/hover", "file:///port.c", 8, 2)["contents"]["value"];
  EXPECT_NE(in_branch.find("`#if DEBUG`, line 8"), std::string::npos)
      << in_branch;

  // A head's brace: both heads and the closing brace they share.
  auto lines = [](const json& h) {
    std::vector<int> out;
    for (const json& r : h) out.push_back(r["range"]["start"]["line"]);
    return out;
  };
  EXPECT_EQ(
      lines(c.At("textDocument/documentHighlight", "file:///port.c", 3, 22)),
      (std::vector<int>{1, 14, 3}));
  EXPECT_EQ(
      lines(c.At("textDocument/documentHighlight", "file:///port.c", 12, 2)),
      (std::vector<int>{10, 12}));
  // A directive: its conditional's directives.
  EXPECT_EQ(
      lines(c.At("textDocument/documentHighlight", "file:///port.c", 2, 0)),
      (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(c.At("textDocument/documentHighlight", "file:///port.c", 13, 4),
            json::array());
}

TEST(Answers, InlayHintsFollowTheSettings) {
  json range = {{"start", {{"line", 10}, {"character", 0}}},
                {"end", {{"line", 12}, {"character", 0}}}};
  const json params = {{"textDocument", Client::Doc("file:///port.c")},
                       {"range", range}};
  Client c;
  c.Initialize({{"workspace", {{"inlayHint", {{"refreshSupport", true}}}}}});
  c.Open("file:///port.c", kPort);
  EXPECT_EQ(c.Result("textDocument/inlayHint", params), json::array());
  c.Notify("workspace/didChangeConfiguration",
           {{"settings",
             {{"nestmark", {{"inlayHints", true}, {"markerChar", "."}}}}}});
  EXPECT_EQ(c.sent.back()["method"], "workspace/inlayHint/refresh");
  std::vector<std::string> labels;
  for (const json& h : c.Result("textDocument/inlayHint", params))
    labels.push_back(h["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"1.", "1.2.", "1.2."}));

  Client d;  // from initializationOptions, with the listing's rules
  range = {{"start", {{"line", 0}, {"character", 0}}},
           {"end", {{"line", 2}, {"character", 0}}}};
  d.Initialize(
      json::object(),
      {{"inlayHints", true}, {"markerChar", 59}, {"rules", "listing"}});
  // A brace in a string counts under the listing's rules alone.
  d.Open("file:///port.c", "char *s = \"{\";\nint f() {\n  x;\n}\n");
  labels.clear();
  for (const json& h : d.Result(
           "textDocument/inlayHint",
           {{"textDocument", Client::Doc("file:///port.c")}, {"range", range}}))
    labels.push_back(h["label"]);
  EXPECT_EQ(labels, (std::vector<std::string>{"1;", "1;2;"}));
}

TEST(Robustness, HostileDocumentsStillGetAnswers) {
  Client c;
  c.Initialize();
  const std::string nul("{\0}\n{\x80\xff\n/*", 10);
  const std::string long_line =
      std::string(1 << 20, '{') + "\n" + std::string(1 << 20, '}');
  for (const std::string& text : {nul, long_line}) {
    c.Open("file:///h.c", text);
    EXPECT_TRUE(c.Folds("file:///h.c").is_array());
    EXPECT_TRUE(c.At("textDocument/hover", "file:///h.c", 1, 3).is_object());
    EXPECT_TRUE(c.Published("file:///h.c").is_array());
  }
  // A byte that is no UTF-8 outside a string is still no JSON, and the
  // server goes on.
  c.sent.clear();
  c.server.Receive("{\"jsonrpc\":\"2.0\",\"method\":\"x\",\xff}");
  EXPECT_EQ(ErrorCode(c.sent.at(0)), -32700);
  // A flood of requests read at once: an answer for each, in order.
  c.sent.clear();
  std::vector<std::string> flood;
  for (int i = 0; i < 5000; ++i)
    flood.push_back(json{{"jsonrpc", "2.0"},
                         {"id", i},
                         {"method", i % 2 ? "textDocument/hover" : "nothing"},
                         {"params",
                          {{"textDocument", Client::Doc("file:///h.c")},
                           {"position", {{"line", 0}, {"character", 0}}}}}}
                        .dump());
  c.server.Batch(flood);
  ASSERT_EQ(c.sent.size(), 5000u);
  EXPECT_EQ(c.sent.back()["id"], 4999);
  EXPECT_EQ(ErrorCode(c.sent[0]), -32601);
  // Thousands of documents: each kept until closed.
  for (int i = 0; i < 3000; ++i)
    c.Open("file:///" + std::to_string(i) + ".c", "int f() {\n}\n");
  EXPECT_EQ(c.server.documents(), 3001u);
  for (int i = 0; i < 3000; ++i)
    c.Notify(
        "textDocument/didClose",
        {{"textDocument", Client::Doc("file:///" + std::to_string(i) + ".c")}});
  EXPECT_EQ(c.server.documents(), 1u);
}

// A message that applies only in part applies not at all; one whose text
// applies is analysed anew. Either way the answers are those of the text
// the server holds, opened fresh, and its diagnostics are published.
TEST(Robustness, AMessageThatFailsHalfwayLeavesNoStaleAnswers) {
  const std::string text = "int f(void) {\n  return 0;\n}\n";
  struct Case {
    std::string name;
    json message;  // a notification's method and params
    std::string after;
  };
  auto change = [](json changes) {
    return json{{"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", "file:///t.c"}, {"version", 2}}},
                  {"contentChanges", changes}}}};
  };
  const json at = {{"line", 0}, {"character", 0}};
  const Case cases[] = {
      {"a change without text", change({{{"text", "x"}}, json::object()}),
       text},
      {"a range without its end",
       change({{{"text", "x"}}, {{"range", {{"start", at}}}, {"text", "y"}}}),
       text},
      {"contentChanges not an array", change(json::object()), text},
      {"a reopen with a string version",
       {{"method", "textDocument/didOpen"},
        {"params",
         {{"textDocument",
           {{"uri", "file:///t.c"}, {"version", "2"}, {"text", "x"}}}}}},
       "x"},
      {"a reopen without text",
       {{"method", "textDocument/didOpen"},
        {"params", {{"textDocument", {{"uri", "file:///t.c"}}}}}},
       text},
  };
  for (const Case& k : cases) {
    Client c;
    c.Initialize();
    c.Open("file:///t.c", text);
    c.At("textDocument/hover", "file:///t.c", 1, 2);
    c.sent.clear();
    c.Notify(k.message["method"], k.message["params"]);
    Client fresh;
    fresh.Initialize();
    fresh.Open("file:///t.c", k.after);
    EXPECT_EQ(c.At("textDocument/hover", "file:///t.c", 1, 2),
              fresh.At("textDocument/hover", "file:///t.c", 1, 2))
        << k.name;
    EXPECT_EQ(c.Folds("file:///t.c"), fresh.Folds("file:///t.c")) << k.name;
    if (k.after != text) {
      EXPECT_EQ(c.Published("file:///t.c"), fresh.Published("file:///t.c"))
          << k.name;
    }
  }
  // A didOpen without text opens nothing.
  Client c;
  c.Initialize();
  c.Notify("textDocument/didOpen",
           {{"textDocument", {{"uri", "file:///u.c"}, {"version", 1}}}});
  EXPECT_EQ(c.server.documents(), 0u);
}

// Partners are the heads in other branches that open one body, not every
// block with the same number.
TEST(Answers, HighlightsOnlyTheHeadsThatShareABody) {
  Client c;
  c.Initialize();
  c.Open("file:///h.c",
         "#ifdef A\n"
         "int f(void) { return 1; }\n"
         "#else\n"
         "int g(void) { return 2; }\n"
         "#endif\n");
  std::vector<std::pair<int, int>> marks;
  for (const json& r :
       c.At("textDocument/documentHighlight", "file:///h.c", 1, 12))
    marks.emplace_back(r["range"]["start"]["line"],
                       r["range"]["start"]["character"]);
  EXPECT_EQ(marks, (std::vector<std::pair<int, int>>{{1, 12}, {1, 24}}));
}

TEST(Answers, HoverInTheFormatTheClientTakes) {
  struct Case {
    json formats;  // null: not named
    std::string kind;
  };
  const Case cases[] = {
      {nullptr, "markdown"},
      {json::array({"plaintext"}), "plaintext"},
      {json::array({"plaintext", "markdown"}), "plaintext"},
      {json::array({"markdown", "plaintext"}), "markdown"},
  };
  for (const Case& k : cases) {
    Client c;
    json caps = json::object();
    if (!k.formats.is_null())
      caps["textDocument"]["hover"]["contentFormat"] = k.formats;
    c.Initialize(caps);
    c.Open("file:///port.c", kPort);
    const json h = c.At("textDocument/hover", "file:///port.c", 8, 2);
    EXPECT_EQ(h["contents"]["kind"], k.kind) << k.formats;
    const std::string v = h["contents"]["value"];
    EXPECT_NE(v.find("1:log(fd);"), std::string::npos) << v;
    if (k.kind == "plaintext") {
      EXPECT_EQ(v.find('`'), std::string::npos) << v;
      EXPECT_NE(v.find("- #if DEBUG, line 8"), std::string::npos) << v;
    }
  }
}

// An escaped surrogate without its other half, or a byte that is no UTF-8,
// is read as U+FFFD; the message is kept.
TEST(Robustness, LoneSurrogatesAndStrayBytesCostTheirCharacterOnly) {
  struct Case {
    std::string text_json;  // the text as the message writes it
    std::string text;       // as the server holds it
  };
  const Case cases[] = {
      {R"(a\ud800{)", "a\xef\xbf\xbd{"},
      {R"(\udc00\ud800)", "\xef\xbf\xbd\xef\xbf\xbd"},
      {R"(\ud83d\ude00\\ud800)", "\xf0\x9f\x98\x80\\ud800"},
      {"\xed\xa0\x80{\xff",
       "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd{\xef\xbf\xbd"},
  };
  for (const Case& k : cases) {
    Client c;
    c.Initialize();
    c.server.Receive(
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":)"
        R"({"textDocument":{"uri":"file:///s.c","version":1,"text":")" +
        k.text_json + R"("}}})");
    ASSERT_EQ(c.server.OpenTexts().size(), 1u) << k.text_json;
    EXPECT_EQ(c.server.OpenTexts()[0].second, k.text) << k.text_json;
  }
  // In a change, too.
  Client c;
  c.Initialize();
  c.Open("file:///s.c", "{\n");
  c.server.Receive(
      R"({"jsonrpc":"2.0","method":"textDocument/didChange","params":)"
      R"({"textDocument":{"uri":"file:///s.c","version":2},"contentChanges":)"
      R"([{"range":{"start":{"line":0,"character":1},"end":)"
      R"({"line":0,"character":1}},"text":"\udc00}"}]}})");
  EXPECT_EQ(c.server.OpenTexts()[0].second, "{\xef\xbf\xbd}\n");
  EXPECT_EQ(c.Published("file:///s.c"), json::array());
}

}  // namespace
}  // namespace nestmark::lsp

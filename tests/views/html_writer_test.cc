// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "views/html_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"

namespace nestmark {
namespace {

using namespace std::string_literals;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

std::string Escaped(const std::string& bytes) {
  std::string out;
  AppendSourceText(out, bytes.data(), bytes.data() + bytes.size());
  return out;
}

// The 16-byte scan for what text must escape against the byte-wise one:
// every byte value at every place of a block and of the tail after it.
TEST(HtmlText, TheFastScanFindsWhatTheBytewiseOneFinds) {
  for (int c = 0; c < 256; ++c) {
    for (size_t at = 0; at < 40; ++at) {
      std::string text(40, 'x');
      text[at] = static_cast<char>(c);
      for (size_t from : {size_t{0}, size_t{3}}) {
        const char* b = text.data() + from;
        const char* e = text.data() + text.size();
        ASSERT_EQ(html_detail::SkipPlain(b, e),
                  html_detail::SkipPlainBytewise(b, e))
            << c << " at " << at << " from " << from;
        ASSERT_EQ(html_detail::SkipPlainText(b, e),
                  html_detail::SkipPlainTextBytewise(b, e))
            << c << " at " << at << " from " << from << " (text)";
      }
    }
  }
}

TEST(HtmlText, ShowsEveryByteAndNoMarkup) {
  const std::pair<std::string, std::string> cases[] = {
      // In an element's text only & and < are markup.
      {"int x = a < b && c > \"d\";",
       "int x = a &lt; b &amp;&amp; c > \"d\";"},
      {"</script><img src=x onerror=f()>",
       "&lt;/script>&lt;img src=x onerror=f()>"},
      {"&amp;", "&amp;amp;"},
      {"\ta\tb", "\ta\tb"},  // tabs stay tabs
      {"\0\r\x1b\x7f\x08"s, "<i>NUL</i><i>CR</i><i>ESC</i><i>DEL</i><i>BS</i>"},
      {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
      // No UTF-8: a lone byte, a cut sequence, an overlong form, a surrogate.
      {"\xe9", "<i>\\xE9</i>"},
      {"\xe2\x82", "<i>\\xE2</i><i>\\x82</i>"},
      {"\xc0\xaf", "<i>\\xC0</i><i>\\xAF</i>"},
      {"\xed\xa0\x80", "<i>\\xED</i><i>\\xA0</i><i>\\x80</i>"},
      // Valid, but it would reorder or hide the text around it.
      {"a\xe2\x80\xae"
       "b\xef\xbb\xbf"
       "c\xc2\x85",
       "a<i>U+202E</i>b<i>U+FEFF</i>c<i>U+0085</i>"},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(Escaped(in), want) << in;

  std::string plain;
  AppendPlainText(plain, "<a href=\"x\">\xff\x01");
  EXPECT_EQ(plain, "&lt;a href=&quot;x&quot;&gt;\\xFF\u2401");
}

TEST(HtmlPageName, LinksAsItIsAndKeepsPathsApart) {
  const std::vector<std::string> paths = {"a/x.c",
                                          "b/x.c",
                                          "a_x.c",
                                          "a/x c",
                                          "a/x#c",
                                          "a/x?c",
                                          "a/x%41.c",
                                          "a/x%2541.c",
                                          "a/\xff\xfe.c",
                                          "a/\xfe\xff.c",
                                          "../up.c",
                                          "/abs/up.c",
                                          ".hidden.c",
                                          "-",
                                          "",
                                          std::string(300, 'z') + ".c",
                                          std::string(301, 'z') + ".c"};
  std::set<std::string> names;
  for (const std::string& p : paths) {
    std::string name = PageName(p);
    EXPECT_EQ(name, PageName(p));
    EXPECT_TRUE(names.insert(name).second) << p << " -> " << name;
    EXPECT_EQ(name.find_first_not_of(
                  "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                  "0123456789._-"),
              std::string::npos)
        << name;
    EXPECT_NE(name[0], '.') << name;
    EXPECT_LT(name.size(), 100u);
    EXPECT_TRUE(name.ends_with(".html"));
  }
}

testing::RunResult Cli(const std::vector<std::string>& args) {
  return testing::Run(NESTMARK_CLI, args);
}

// Every page file of `dir` with its bytes, by name.
std::map<std::string, std::string> Pages(const std::string& dir) {
  std::map<std::string, std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    out[e.path().filename().string()] = ReadFile(e.path().string());
  return out;
}

// An index of more rows and findings than fit in memory at once: they wait
// in hidden files, come out whole and in order, and no hidden file stays,
// whether the index is put in place or given up.
TEST(HtmlIndex, StreamsRowsAndFindingsInOrder) {
  TempDir dir;
  ProcessOptions options;
  constexpr int kSources = 3000;
  auto feed = [&](IndexWriter& index) {
    PageSummary p;
    for (int i = 0; i < kSources; ++i) {
      p.source = "drivers/" + std::string(100, 'd') + "/file-" +
                 std::to_string(i) + ".c";
      p.page = "file-" + std::to_string(i) + ".html";
      p.lines = 10;
      p.blocks = 2;
      p.profile.assign(48, 1);
      const FindingKind k = FindingKind::kStrayClose;
      p.findings = {
          {.line = 1, .kind = k, .text = "first of " + std::to_string(i)},
          {.line = 2, .kind = k, .text = "second of " + std::to_string(i)}};
      index.Add(p);
    }
  };
  {
    IndexWriter index(dir.path().string(), options);
    feed(index);
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));

  IndexWriter index(dir.path().string(), options);
  feed(index);
  ASSERT_EQ(index.Finish(), "");
  std::map<std::string, std::string> files = Pages(dir.path().string());
  ASSERT_EQ(files.size(), 1u);
  const std::string& html = files["index.html"];
  EXPECT_GT(html.size(), 2u << 20);
  EXPECT_NE(html.find("<h1>3000 sources</h1>"), std::string::npos);
  EXPECT_NE(html.find("30000 lines, 6000 blocks"), std::string::npos);
  size_t row = 0, finding = 0;
  for (int i = 0; i < kSources; ++i) {
    const std::string name = "/file-" + std::to_string(i) + ".c</a>";
    row = html.find(name, row);
    ASSERT_NE(row, std::string::npos) << i;
    for (const char* which : {"first of ", "second of "}) {
      finding = html.find(which + std::to_string(i) + "</li>", finding);
      ASSERT_NE(finding, std::string::npos) << i;
    }
  }
  EXPECT_LT(row, html.find("<h2>Findings</h2>"));
  EXPECT_TRUE(html.ends_with("</html>\n"));
}

class HtmlRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // a.c leaves a comment open that covers the start of b.c; c.c repeats.
    WriteFile(dir.Path("src/a.c"), "int f() {\n  /* open\n");
    WriteFile(dir.Path("src/b.c"), "{ */ {\n#ifdef X\n  x;\n#endif\n}\n}\n");
    WriteFile(dir.Path("src/sub/a.c"),
              "#if A\nint g() {\n#else\nint g(b) {\n#endif\n}\n");
    srcs = {dir.Path("src/a.c"), dir.Path("src/b.c"), dir.Path("src/sub/a.c"),
            dir.Path("src/a.c")};
  }
  TempDir dir;
  std::vector<std::string> srcs;
};

TEST_F(HtmlRunTest, WritesTheSamePagesAndListingForEveryJobCount) {
  std::vector<std::string> plain = {"-o", dir.Path("plain.txt")};
  plain.insert(plain.end(), srcs.begin(), srcs.end());
  ASSERT_EQ(Cli(plain).status, 0);
  std::map<std::string, std::string> first;
  for (const char* jobs : {"1", "3"}) {
    SCOPED_TRACE(jobs);
    std::string out = dir.Path(std::string("view-") + jobs);
    std::string listing = dir.Path(std::string("listing-") + jobs + ".txt");
    // Under the listing's rules, whose comment state carries into b.c.
    std::vector<std::string> args = {
        "--html=" + out, "--view-rules=listing", "-j", jobs, "-o", listing};
    args.insert(args.end(), srcs.begin(), srcs.end());
    testing::RunResult r = Cli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(listing), ReadFile(dir.Path("plain.txt")));
    std::map<std::string, std::string> pages = Pages(out);
    EXPECT_EQ(pages.size(), 7u);  // the index, four pages, script and style
    ASSERT_TRUE(pages.count("index.html"));
    if (first.empty()) first = pages;
    EXPECT_EQ(pages, first);
  }
  // b.c starts inside a.c's comment: its first brace does not count.
  std::string b_page;
  for (const auto& [name, bytes] : first)
    if (name.starts_with("src_b.c-") || name.find("_b.c-") != std::string::npos)
      b_page = bytes;
  EXPECT_NE(b_page.find("<p><u></u>{ */ <u>1:</u>{\n"), std::string::npos);
}

// One line of nested braces makes a listing that grows with its square; its
// page shows the whole text but caps the markers inside the line, and says
// so where it stops.
TEST_F(HtmlRunTest, CapsTheMarkersOfOneLine) {
  const std::string deep = dir.Path("deep.c");
  WriteFile(deep, std::string(20000, '{') + "\n");
  const std::string view = dir.Path("view");
  ASSERT_EQ(Cli({"--html=" + view, deep}).status, 0);
  const std::string page = ReadFile(view + "/" + PageName(deep));
  EXPECT_LT(page.size(), 2u << 20);  // the listing: 1.2 GB
  EXPECT_NE(page.find("more pieces of this line are left out here; the "
                      "listing has them"),
            std::string::npos);
  // Every brace of the line is still there.
  EXPECT_NE(page.find(std::string(100, '{')), std::string::npos);
}

// A page and the index count the lines as the source has them: the empty
// end after a final newline is none, also where a group of lines closes.
TEST_F(HtmlRunTest, CountsNoLineAfterTheFinalNewline) {
  std::string full;
  for (int i = 0; i < 256; ++i) full += "x;\n";
  const std::pair<std::string, int> cases[] = {
      {"a;\n", 1}, {"a;", 1}, {"a;\n\n", 2}, {"{\n", 1}, {"", 1},
      {"{\n}\n", 2}, {full, 256}, {full + "\n", 257}};
  int k = 0;
  for (const auto& [text, lines] : cases) {
    SCOPED_TRACE(k);
    const std::string src = dir.Path("n" + std::to_string(k++) + ".c");
    WriteFile(src, text);
    const std::string view = dir.Path("view-" + std::to_string(k));
    const std::string json = view + ".jsonl";
    ASSERT_EQ(Cli({"--html=" + view, "--json=" + json, src}).status, 0);
    const std::string page = ReadFile(view + "/" + PageName(src));
    const std::string n = std::to_string(lines);
    // The JSON counts the lines as the page does.
    EXPECT_NE(ReadFile(json).find(",\"lines\":" + n + ","), std::string::npos);
    // One paragraph a line; the script numbers them.
    size_t paragraphs = 0;
    for (size_t at = page.find("<main"); (at = page.find("\n<p", at)) <
                                         page.find("</main>");
         ++at)
      ++paragraphs;
    EXPECT_EQ(paragraphs, static_cast<size_t>(lines));
    EXPECT_NE(page.find(">" + n + (lines == 1 ? " line, " : " lines, ")),
              std::string::npos);
    EXPECT_NE(page.find(",\"n\":" + n + ","), std::string::npos);
    size_t opened = 0, closed = 0;
    for (size_t at = 0; (at = page.find("<div class=\"k\">", at)) !=
                        std::string::npos;
         ++at)
      ++opened;
    for (size_t at = page.find("<main"); (at = page.find("</div>", at)) !=
                                         std::string::npos;
         ++at)
      ++closed;
    EXPECT_EQ(opened, closed);
    const std::string index = ReadFile(view + "/index.html");
    EXPECT_NE(index.find(">" + n + (lines == 1 ? " line, " : " lines, ")),
              std::string::npos);
    EXPECT_NE(index.find("</a></span><span role=\"cell\">" + n + "</span>"),
              std::string::npos);
  }
}

TEST_F(HtmlRunTest, ReplacesItsOwnPagesAndTouchesNothingElse) {
  std::string out = dir.Path("view");
  WriteFile(out + "/notes.txt", "mine");
  std::vector<std::string> args = {"--html=" + out, srcs[0]};
  ASSERT_EQ(Cli(args).status, 0);
  std::string page = PageName(srcs[0]);
  WriteFile(out + "/" + page, "old");
  testing::RunResult r = Cli(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");  // the listing goes only to -o
  std::map<std::string, std::string> pages = Pages(out);
  EXPECT_EQ(pages.size(), 5u);  // with the shared script and style
  EXPECT_EQ(pages["notes.txt"], "mine");
  EXPECT_NE(pages[page], "old");
  EXPECT_TRUE(pages[page].ends_with("</html>\n"));
}

// By default every page and the index link one script and one style file,
// named by their content; standalone pages hold their own and nothing else
// is written. Either way nothing but the view's own code may run.
TEST_F(HtmlRunTest, SharesOneScriptAndStyleOrStandsAlone) {
  const std::string out = dir.Path("view");
  WriteFile(out + "/view-0123456789ABCDEF.js", "an older run's");
  ASSERT_EQ(Cli({"--html=" + out, srcs[0], srcs[1]}).status, 0);
  std::map<std::string, std::string> files = Pages(out);
  std::vector<std::string> styles, scripts;
  for (const auto& [name, bytes] : files) {
    if (name.starts_with("view-") && name.ends_with(".css"))
      styles.push_back(name);
    if (name.starts_with("view-") && name.ends_with(".js") &&
        name != "view-0123456789ABCDEF.js")
      scripts.push_back(name);
  }
  ASSERT_EQ(styles.size(), 1u);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(files["view-0123456789ABCDEF.js"], "an older run's");
  const std::string style = styles[0], script = scripts[0];
  const std::string policy =
      "content=\"default-src 'none'; style-src 'self'; script-src 'self'; "
      "img-src data:\"";
  for (const std::string& page :
       {std::string("index.html"), PageName(srcs[0]), PageName(srcs[1])}) {
    SCOPED_TRACE(page);
    const std::string& html = files[page];
    EXPECT_NE(html.find(policy), std::string::npos);
    EXPECT_NE(html.find("<link rel=\"stylesheet\" href=\"" + style + "\">"),
              std::string::npos);
    EXPECT_NE(html.find("<script src=\"" + script + "\"></script>"),
              std::string::npos);
    EXPECT_EQ(html.find("<style>"), std::string::npos);
    EXPECT_EQ(html.find("<script>"), std::string::npos);
  }
  // The same files again: nothing new.
  ASSERT_EQ(Cli({"--html=" + out, srcs[0]}).status, 0);
  EXPECT_EQ(Pages(out).size(), files.size());

  const std::string alone = dir.Path("alone");
  ASSERT_EQ(Cli({"--html=" + alone, "--html-standalone", srcs[0]}).status, 0);
  files = Pages(alone);
  EXPECT_EQ(files.size(), 2u);
  for (const std::string& page : {std::string("index.html"), PageName(srcs[0])}) {
    SCOPED_TRACE(page);
    const std::string& html = files[page];
    EXPECT_NE(html.find("style-src 'sha256-"), std::string::npos);
    EXPECT_NE(html.find("<style>"), std::string::npos);
    EXPECT_NE(html.find("<script>"), std::string::npos);
    EXPECT_EQ(html.find("view-"), std::string::npos);
  }
}

TEST_F(HtmlRunTest, ReportsWhatItCouldNotDo) {
  WriteFile(dir.Path("file"), "");
  testing::RunResult r = Cli({"--html=" + dir.Path("file/sub"), srcs[0]});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.Path("file/sub") + ": "), std::string::npos)
      << r.err;

  // A missing source: named on standard error and in the index, no page.
  std::string out = dir.Path("view");
  r = Cli({"--html=" + out, "-W", "--view-rules=listing", dir.Path("missing.c"),
           srcs[2]});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(dir.Path("missing.c") + ": No such file"),
            std::string::npos)
      << r.err;
  // -W reports as for the listing.
  EXPECT_NE(r.err.find("a.c:7: warning: the brace balance is 1, not 0"
                       " [brace-balance]"),
            std::string::npos)
      << r.err;
  std::string index = ReadFile(out + "/index.html");
  EXPECT_NE(index.find("No such file"), std::string::npos);
  EXPECT_EQ(Pages(out).size(), 4u);
  EXPECT_EQ(Cli({"--html=", srcs[0]}).status, 2);
}

}  // namespace
}  // namespace nestmark

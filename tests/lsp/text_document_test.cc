// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Lines as the protocol counts them and positions in either encoding, for
// any bytes.
#include "lsp/text_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace nestmark::lsp {
namespace {

std::vector<size_t> Starts(const TextDocument& d) {
  std::vector<size_t> s;
  for (size_t i = 0; i < d.LineCount(); ++i) s.push_back(d.LineStart(i));
  return s;
}

TEST(TextDocument, EveryLineEndCountsOnce) {
  struct Case {
    std::string text;
    std::vector<size_t> starts;
  };
  const Case cases[] = {
      {"", {0}},
      {"a", {0}},
      {"a\n", {0, 2}},
      {"a\r\nb", {0, 3}},
      {"a\rb\r", {0, 2, 4}},
      {"\r\r\n\n", {0, 1, 3, 4}},
      {"x\r", {0, 2}},
      {std::string("a\0\rb", 4), {0, 3}},
  };
  for (const Case& c : cases) {
    TextDocument d(c.text);
    EXPECT_EQ(Starts(d), c.starts) << testing::PrintToString(c.text);
  }
  TextDocument d("ab\r\ncd");
  EXPECT_EQ(d.LineEnd(0), 2u);  // before the CR LF
  EXPECT_EQ(d.LineOf(3), 0u);   // the LF belongs to its line
}

TEST(TextDocument, PositionsCountCodeUnits) {
  // é (2 bytes), € (3 bytes), 😀 (4 bytes: a surrogate pair in UTF-16),
  // then a lone continuation byte and a cut-off sequence, one unit each.
  const std::string line = "é€😀\x80\xe2\x82z";
  TextDocument d("x\n" + line + "\r\nend");
  struct Case {
    size_t offset;  // in the line
    int64_t utf16;
  };
  const Case cases[] = {{0, 0},  {2, 1},  {5, 2},  {9, 4},
                        {10, 5}, {11, 6}, {12, 7}, {13, 8}};
  for (const Case& c : cases) {
    const size_t at = 2 + c.offset;
    EXPECT_EQ(d.At(at, Encoding::kUtf16), (Position{1, c.utf16})) << c.offset;
    EXPECT_EQ(d.Offset({1, c.utf16}, Encoding::kUtf16), at) << c.offset;
    EXPECT_EQ(d.At(at, Encoding::kUtf8),
              (Position{1, static_cast<int64_t>(c.offset)}));
    EXPECT_EQ(d.Offset({1, static_cast<int64_t>(c.offset)}, Encoding::kUtf8),
              at);
  }
  // Inside a character: its start. Past the line: its end, before CR LF.
  EXPECT_EQ(d.At(2 + 6, Encoding::kUtf16), (Position{1, 2}));
  EXPECT_EQ(d.Offset({1, 3}, Encoding::kUtf16), 2u + 5);  // mid-pair
  EXPECT_EQ(d.Offset({1, 99}, Encoding::kUtf16), 2 + line.size());
  EXPECT_EQ(d.Offset({9, 0}, Encoding::kUtf8), d.text().size());
  EXPECT_EQ(d.Offset({-1, -1}, Encoding::kUtf8), 0u);
}

TEST(TextDocument, ReplaceKeepsTheLinesRight) {
  struct Case {
    std::string text;
    size_t begin, end;
    std::string with;
  };
  const Case cases[] = {
      {"a\rb", 2, 2, "\n"},  // a lone CR becomes half of CR LF
      {"a\r\nb", 2, 3, ""},  // and back
      {"one\ntwo\nthree", 4, 8, "2\r3\r"},
      {"x", 0, 1, ""},
      {"ab", 1, 1, "\n\r\n\r"},
  };
  for (const Case& c : cases) {
    TextDocument d(c.text);
    d.Replace(c.begin, c.end, c.with);
    std::string expect = c.text;
    expect.replace(c.begin, c.end - c.begin, c.with);
    EXPECT_EQ(d.text(), expect);
    EXPECT_EQ(Starts(d), Starts(TextDocument(expect)))
        << testing::PrintToString(expect);
  }
}

}  // namespace
}  // namespace nestmark::lsp

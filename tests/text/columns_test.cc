// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
#include "text/columns.h"

#include <gtest/gtest.h>

#include <string>

namespace nestmark {
namespace {

// "a", "é" (2 bytes), "😀" (4 bytes, a surrogate pair), a stray byte, "b".
const std::string kLine =
    "a\xc3\xa9\xf0\x9f\x98\x80\xff"
    "b";

TEST(Columns, EachUnitCountsTheSameCharacters) {
  struct Case {
    size_t byte;                 // a character's first byte
    int64_t utf16, code_points;  // its column in those units
  } const cases[] = {{0, 0, 0}, {1, 1, 1}, {3, 2, 2},
                     {7, 4, 3}, {8, 5, 4}, {9, 6, 5}};
  const char* b = kLine.data();
  const char* e = b + kLine.size();
  for (const Case& c : cases) {
    EXPECT_EQ(ColumnOf(b, b + c.byte, e, ColumnUnit::kByte),
              static_cast<int64_t>(c.byte));
    EXPECT_EQ(ColumnOf(b, b + c.byte, e, ColumnUnit::kUtf16), c.utf16)
        << c.byte;
    EXPECT_EQ(ColumnOf(b, b + c.byte, e, ColumnUnit::kCodePoint), c.code_points)
        << c.byte;
    // And back again.
    EXPECT_EQ(AtColumn(b, e, c.utf16, ColumnUnit::kUtf16) - b,
              static_cast<ptrdiff_t>(c.byte));
    EXPECT_EQ(AtColumn(b, e, c.code_points, ColumnUnit::kCodePoint) - b,
              static_cast<ptrdiff_t>(c.byte));
  }
}

TEST(Columns, InsideACharacterOrPastTheEnd) {
  const char* b = kLine.data();
  const char* e = b + kLine.size();
  // A byte inside the emoji counts the characters before it; half of its
  // surrogate pair falls on its start.
  EXPECT_EQ(ColumnOf(b, b + 5, e, ColumnUnit::kUtf16), 2);
  EXPECT_EQ(ColumnOf(b, b + 5, e, ColumnUnit::kCodePoint), 2);
  EXPECT_EQ(AtColumn(b, e, 3, ColumnUnit::kUtf16) - b, 3);
  // Past the end, and before the start.
  EXPECT_EQ(AtColumn(b, e, 99, ColumnUnit::kUtf16), e);
  EXPECT_EQ(AtColumn(b, e, 99, ColumnUnit::kCodePoint), e);
  EXPECT_EQ(AtColumn(b, e, 99, ColumnUnit::kByte), e);
  EXPECT_EQ(AtColumn(b, e, -1, ColumnUnit::kUtf16), b);
  // A sequence cut by the line's end is bytes that are no UTF-8.
  const std::string cut = "\xf0\x9f";
  int units = 0;
  EXPECT_EQ(CharBytes(cut.data(), cut.data() + cut.size(), &units), 1u);
  EXPECT_EQ(units, 1);
}

}  // namespace
}  // namespace nestmark

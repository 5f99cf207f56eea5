// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// The property checks that the fuzz target and the hostile-input tests rely
// on: they accept what the engine writes and catch each kind of damage.
#include "support/listing_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "support/memory_listing.h"

namespace nestmark {
namespace {

using testing::CheckListing;
using testing::ListingSettings;

constexpr const char* kSource =
    "int f()\r\n"
    "{\n"
    "\tif (a) { b(); } else {\n"
    "  /* } */ c('{');\n"
    "}\n"
    "#ifdef X\n"
    "}}\n";

std::string Listing(const ListingSettings& s) {
  return testing::ListInMemory(kSource, "a.c",
                               {s.marker, s.spaces, s.keep_indent});
}

// Replaces the first `from` in `text` by `to`.
std::string Damage(std::string text, const std::string& from,
                   const std::string& to) {
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

TEST(ListingProperties, AcceptWhatTheEngineWrites) {
  for (ListingSettings s :
       {ListingSettings{':', 0, false}, ListingSettings{'1', 3, false},
        ListingSettings{'\n', 0, true}, ListingSettings{' ', 1, false},
        ListingSettings{'{', 0, false}}) {
    std::string listing = Listing(s);
    size_t used = 0;
    EXPECT_EQ(CheckListing(listing, kSource, "a.c", s, &used), "")
        << static_cast<int>(s.marker);
    EXPECT_EQ(used, listing.size());
  }
}

TEST(ListingProperties, CatchEveryKindOfDamage) {
  const ListingSettings s{':', 0, false};
  const std::string good = Listing(s);
  ASSERT_EQ(CheckListing(good, kSource, "a.c", s), "");
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      {"a body line lost", "\r\n1:} else \r\n", "\r\n"},
      {"a text byte changed", "c('{');", "c('}');"},
      {"leading whitespace kept", "1:if (a) ", "1:\tif (a) "},
      {"a cut in front of no brace", "int f()\r\n", "int \r\nf()\r\n"},
      {"a marker two levels deeper", "1:2:{ b(); ", "1:2:3:{ b(); "},
      {"marker numbers not increasing", "1:2:{ b(); ", "2:1:{ b(); "},
      {"a marker without its last marker character", "1:2:{ b(); ",
       "1:2{ b(); "},
      {"a line end without CR", "int f()\r\n", "int f()\n"},
      {"the balance wrong", "\r\n-1###########END", "\r\n0###########END"},
      {"the path wrong", "BEGIN OF FILE  a.c", "BEGIN OF FILE  b.c"},
      {"the trailer lost", "\r\n\r\n###########\r\n-1", "\r\n\r\n"},
  };
  for (const Case& c : cases)
    EXPECT_NE(CheckListing(Damage(good, c.from, c.to), kSource, "a.c", s), "")
        << c.what;
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Inputs that are valid but hostile: binary files, huge lines, deep nesting,
// endless conditionals and sibling blocks, NUL and Ctrl-Z bytes, every
// marker byte. Each must be listed completely; the listings are checked as
// they stream out of a pipe (line count, header, trailer, balance, the lines
// that matter), not kept whole, and the large sources are pieces repeated,
// never held whole either.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/listing_sink.h"
#include "engine/run.h"
#include "engine/source_reader.h"
#include "support/listing_properties.h"
#include "support/memory_listing.h"
#include "support/reference_listing.h"
#include "support/sources.h"

namespace nestmark {
namespace {

using testing::CheckListing;
using testing::ListingSettings;
using testing::StreamSource;
using Pieces = std::vector<StreamSource::Piece>;

// `text` `times` over, in pieces of about 64 KiB, as a pipe would hand them
// over.
Pieces Repeated(const std::string& text, size_t times) {
  const size_t per = std::max<size_t>(1, std::min(times, 65536 / text.size()));
  std::string piece;
  for (size_t i = 0; i < per; ++i) piece += text;
  Pieces out{{piece, times / per}};
  if (times % per)
    out.push_back({piece.substr(0, text.size() * (times % per))});
  return out;
}

Pieces Join(std::initializer_list<Pieces> parts) {
  Pieces out;
  for (const Pieces& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Lines longer than this reach a visitor cut short, with their true length.
constexpr size_t kKeep = 1 << 20;

struct Streamed {
  size_t lines = 0;
  bool lone_lf = false;           // an LF without CR before it
  bool unended = false;           // bytes after the last CR LF
  std::vector<std::string> tail;  // the last four lines, cut to kKeep
};

// Lists `source` as "hostile.c" into a pipe, in blocks, and hands every
// output line, without its CR LF, to on_line(index, text, length) as it
// comes out.
Streamed ListStreaming(
    Context& ctx, StreamSource source,
    const std::function<void(size_t, std::string_view, size_t)>& on_line) {
  int out[2];
  EXPECT_EQ(pipe(out), 0);
  Streamed s;
  std::thread reader([&] {
    std::string line;   // the current line, cut to kKeep bytes
    size_t length = 0;  // its true length
    std::vector<char> buf(1 << 16);
    for (ssize_t n; (n = read(out[0], buf.data(), buf.size())) > 0;) {
      const char* p = buf.data();
      const char* end = p + n;
      while (p < end) {
        const char* lf = static_cast<const char*>(
            memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* stop = lf ? lf : end;
        size_t take = static_cast<size_t>(stop - p);
        if (length < kKeep) line.append(p, std::min(take, kKeep - length));
        length += take;
        if (!lf) break;
        if (length == 0 || (length <= kKeep && line.back() != '\r')) {
          s.lone_lf = true;
        } else {
          if (length <= kKeep) line.pop_back();
          --length;
        }
        on_line(s.lines++, line, length);
        s.tail.push_back(line);
        if (s.tail.size() > 4) s.tail.erase(s.tail.begin());
        line.clear();
        length = 0;
        p = lf + 1;
      }
    }
    s.unended = length > 0;
  });
  {
    ListingWriter writer(out[1], FlushMode::kBlocks, ctx.Options(),
                         ctx.WriteBuffer());
    ListingSink sink(writer);
    EXPECT_EQ(ctx.List(source, "hostile.c", sink), 0);
    EXPECT_EQ(writer.error(), 0);
  }
  close(out[1]);
  reader.join();
  close(out[0]);
  return s;
}

// Checks the framing around a body of `body` lines.
void ExpectFramed(const Streamed& s, size_t body, int64_t balance) {
  EXPECT_FALSE(s.lone_lf);
  EXPECT_FALSE(s.unended);
  EXPECT_EQ(s.lines, 5 + body + 4);
  ASSERT_EQ(s.tail.size(), 4u);
  EXPECT_EQ(s.tail[0], "");
  EXPECT_EQ(s.tail[1], "");
  EXPECT_EQ(s.tail[2], "###########");
  EXPECT_EQ(s.tail[3],
            std::to_string(balance) + "###########END OF FILE  hostile.c");
}

// The marker text of levels 1 to d, for every d up to `depth`.
struct Markers {
  explicit Markers(size_t depth) : ends(1, 0) {
    for (size_t k = 1; k <= depth; ++k) {
      text += std::to_string(k) + ":";
      ends.push_back(text.size());
    }
  }
  std::string_view At(size_t d) const {
    return std::string_view(text).substr(0, ends[d]);
  }
  std::string text;
  std::vector<size_t> ends;
};

constexpr size_t kHeader = 5;

// Whether `text` is `marker` followed by `rest`.
bool Is(std::string_view text, std::string_view marker, std::string_view rest) {
  return text.size() == marker.size() + rest.size() &&
         text.substr(0, marker.size()) == marker &&
         text.substr(marker.size()) == rest;
}

TEST(HostileInput, HundredMegabyteLine) {
  const size_t n = 100u << 20;
  const std::string chunk(1 << 20, 'x');
  Context ctx;
  std::vector<std::pair<std::string, size_t>> body;
  StreamSource source({{"{" + chunk.substr(1)},
                       {chunk, n / chunk.size() - 2},
                       {chunk.substr(1) + "}"}});
  Streamed s =
      ListStreaming(ctx, std::move(source),
                    [&](size_t i, std::string_view text, size_t length) {
                      if (i >= kHeader)
                        body.emplace_back(text.substr(0, 8), length);
                    });
  ExpectFramed(s, 3, 0);
  ASSERT_GE(body.size(), 3u);
  EXPECT_EQ(body[0], std::make_pair(std::string(), size_t{0}));
  EXPECT_EQ(body[1], std::make_pair(std::string("1:{xxxxx"), n + 1));
  EXPECT_EQ(body[2], std::make_pair(std::string("}"), size_t{1}));
}

// 5,000 levels, one brace a line: every body line is known exactly.
TEST(HostileInput, FiveThousandNestedBracesOnePerLine) {
  const size_t depth = 5000;
  const Markers m(depth);
  Context ctx;
  size_t wrong = 0;
  Streamed s = ListStreaming(
      ctx, StreamSource(Join({Repeated("{\n", depth), Repeated("}\n", depth)})),
      [&](size_t i, std::string_view text, size_t) {
        if (i < kHeader || i >= kHeader + 4 * depth) return;
        size_t k = (i - kHeader) / 2, second = (i - kHeader) % 2;
        wrong += k < depth ? !Is(text, m.At(k + second), second ? "{" : "")
                           : !Is(text, m.At(2 * depth - k - second),
                                 second ? "}" : "");
      });
  ExpectFramed(s, 4 * depth + 1, 0);
  EXPECT_EQ(wrong, 0u);
}

TEST(HostileInput, FiveThousandNestedBracesOnOneLine) {
  const size_t depth = 5000;
  const Markers m(depth);
  Context ctx;
  size_t wrong = 0;
  Streamed s = ListStreaming(
      ctx, StreamSource({{std::string(depth, '{')}, {std::string(depth, '}')}}),
      [&](size_t i, std::string_view text, size_t) {
        if (i <= kHeader || i > kHeader + 2 * depth) return;
        size_t k = i - kHeader;  // piece k, 1 to 2 * depth
        wrong += k <= depth ? !Is(text, m.At(k), "{")
                            : !Is(text, m.At(2 * depth - k), "}");
      });
  ExpectFramed(s, 2 * depth + 1, 0);
  EXPECT_EQ(wrong, 0u);
}

// Every conditional forks a state; inside block 1 each copy shows 1:.
TEST(HostileInput, HundredThousandNestedConditionals) {
  const size_t n = 100000;
  Context ctx;
  size_t wrong = 0;
  Streamed s = ListStreaming(
      ctx,
      StreamSource(Join({{{"{\n"}},
                         Repeated("#if X\n", n),
                         Repeated("#endif\n", n),
                         {{"}\n"}}})),
      [&](size_t i, std::string_view text, size_t) {
        if (i < kHeader + 2 || i >= kHeader + 2 + 2 * n) return;
        wrong += text != (i < kHeader + 2 + n ? "1:#if X" : "1:#endif");
      });
  ExpectFramed(s, 2 + 2 * n + 2 + 1, 0);
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(ctx.Stakes().Current(), 0);
}

// Every #elif forks once more and the #endif merges once: a million slots.
TEST(HostileInput, MillionElifLines) {
  const size_t n = 1000000;
  Context ctx;
  size_t wrong = 0;
  std::vector<std::string> last;
  Streamed s = ListStreaming(
      ctx,
      StreamSource(Join(
          {{{"{\n#if A\n"}}, Repeated("#elif B\n", n), {{"#endif\n}\n"}}})),
      [&](size_t i, std::string_view text, size_t) {
        if (i >= kHeader + 3 && i < kHeader + 3 + n)
          wrong += text != "1:#elif B";
        if (i >= kHeader + 3 + n) last.emplace_back(text);
      });
  ExpectFramed(s, 2 + 1 + n + 1 + 2 + 1, 0);
  EXPECT_EQ(wrong, 0u);
  ASSERT_GE(last.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(last.begin(), last.begin() + 4),
            (std::vector<std::string>{"1:#endif", "1:", "}", ""}));
  EXPECT_EQ(ctx.Stakes().Current(), static_cast<int64_t>(n));
}

TEST(HostileInput, MillionSiblingBlocksOnOneLine) {
  const size_t n = 1000000;
  Context ctx;
  size_t wrong = 0;
  Streamed s = ListStreaming(
      ctx, StreamSource(Repeated("{}", n)),
      [&](size_t i, std::string_view text, size_t) {
        if (i <= kHeader || i > kHeader + 2 * n) return;
        size_t k = i - kHeader;  // piece k, 1 to 2 n
        wrong += k % 2 ? text != std::to_string(k / 2 + 1) + ":{" : text != "}";
      });
  ExpectFramed(s, 1 + 2 * n, 0);
  EXPECT_EQ(wrong, 0u);
}

// The listing of `source`, read whole blocks at a time (as from a regular
// file) and as a pipe hands it over (in pieces, its size unknown), must be
// the same and have every property.
void ExpectSound(const std::string& source, const ListingSettings& settings) {
  const ProcessOptions options = {settings.marker, settings.spaces,
                                  settings.keep_indent};
  const std::string listing =
      testing::ListInMemory(source, "hostile.c", options);
  size_t used = 0;
  EXPECT_EQ(CheckListing(listing, source, "hostile.c", settings, &used), "");
  EXPECT_EQ(used, listing.size());
  std::string reference;
  bool in_comment = false;
  testing::ReferenceListing(source, "hostile.c", options, in_comment,
                            reference);
  EXPECT_TRUE(listing == reference) << "not the plain reference listing";

  Pieces pieces;
  for (size_t at = 0; at < source.size(); at += 100000)
    pieces.push_back({source.substr(at, 100000)});
  StreamSource piped(pieces);
  Context ctx(options);
  std::string buffer;
  ListingWriter writer(-1, FlushMode::kMemory, options, buffer);
  ListingSink sink(writer);
  EXPECT_EQ(ctx.List(piped, "hostile.c", sink), 0);
  EXPECT_TRUE(writer.bytes() == listing) << "not the listing of whole blocks";
}

// Random bytes, several read blocks long: NUL, CR, LF, braces, comment
// openers and high bytes everywhere, a Ctrl-Z only near the end.
TEST(HostileInput, BinaryFiles) {
  std::mt19937 rng(5);
  std::string uniform(3 * kReadBlock + 12345, '\0');
  for (char& c : uniform) {
    c = static_cast<char>(rng());
    if (c == '\x1a') c = '{';
  }
  uniform[uniform.size() - 100] = '\x1a';
  ExpectSound(uniform, {});

  // Mostly code-like bytes, in lines of some thousand bytes.
  const char alphabet[] = "{}{}/*'\0\r\n \t#if x";
  std::string skewed(3 * kReadBlock, '\0');
  for (char& c : skewed) {
    c = alphabet[rng() % (sizeof alphabet - 1)];
    if (c == '\n' && rng() % 200) c = 'z';
  }
  ExpectSound(skewed, {'.', 2, true});
}

// NUL and Ctrl-Z at and around the bounds of the reader's blocks: a CR LF
// split across two blocks, a NUL in the first line of a block, a Ctrl-Z
// right after a line that ends in CR.
TEST(HostileInput, NulAndCtrlZAcrossReadBlocks) {
  std::string first = std::string("{\0}}}}\n", 7);
  std::string second(kReadBlock - first.size() - 1, 'y');
  std::string source = first + second + "\r\n" + std::string("\0{{{\n", 5) +
                       "}" + std::string(kReadBlock, 'w') + "\r\x1a}}}}\n{{{";
  ExpectSound(source, {});
  const std::string listing = testing::ListInMemory(source, "a.c");
  std::string body = "\r\n1:{\r\n1:" + second + "\r\n1:\r\n1:\r\n}" +
                     std::string(kReadBlock, 'w') + "\r\r\n";
  EXPECT_NE(listing.find("###########\r\n\r\n" + body + "\r\n\r\n"),
            std::string::npos);
  EXPECT_NE(listing.find("\r\n0###########END OF FILE  "), std::string::npos);
}

// Every byte as marker character, also digits, blank, LF, CR and braces,
// over a source that nests, forks, comments and has digits in its text.
TEST(HostileInput, EveryMarkerByte) {
  const std::string source =
      "int f1(int a2) {\n"
      "  if (a2 > 10) { g(3); } else { h('{'); }\n"
      "#ifdef X1\n"
      "  { 12: 1: 1 }\r\n"
      "#else\n"
      "  {{ /* } */ 20 }}\n"
      "#endif\n"
      "}}} 7\r{ 8 {9}\n";
  for (int code = 1; code <= 255; ++code) {
    for (int spaces : {0, 3}) {
      SCOPED_TRACE("marker " + std::to_string(code) + ", spaces " +
                   std::to_string(spaces));
      ExpectSound(source,
                  {static_cast<unsigned char>(code), spaces, spaces > 0});
    }
  }
}

}  // namespace
}  // namespace nestmark

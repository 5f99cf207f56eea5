// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Every fast scanner against its byte-by-byte version, over a table of
// lengths (around the 16-byte blocks, the bulk counter's 255-block runs and
// the read block) and fills placed at the start, in the middle, at the end
// or over the whole range. Each range starts at the very start of its
// allocation and is followed by exactly kScanPadding bytes, so that the
// sanitizer build sees any read before or beyond what is allowed.
#include "engine/scan.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/block_masks.h"
#include "engine/source_reader.h"

namespace nestmark {
namespace {

const size_t kLengths[] = {0,
                           1,
                           2,
                           15,
                           16,
                           17,
                           31,
                           32,
                           33,
                           4079,
                           4080,
                           4081,
                           4082,
                           4095,
                           4096,
                           8161,
                           kReadBlock - 1,
                           kReadBlock,
                           kReadBlock + 1};
const std::string kFills[] = {"{",
                              "}",
                              "{}",
                              "x{",
                              "/*",
                              "*/",
                              "*",
                              "if",
                              "el",
                              "en",
                              "\n",
                              " \t",
                              std::string(1, '\0')};
enum class Place { kStart, kMiddle, kEnd, kWhole };

// A range of `n` bytes of background text with `fill` placed in it.
std::unique_ptr<char[]> Make(size_t n, const std::string& fill, Place place) {
  std::unique_ptr<char[]> buf(new char[n + kScanPadding]);
  for (size_t i = 0; i < n; ++i) buf[i] = "ab i e/;"[i % 8];
  // The padding holds bytes that every scanner would stop at: none may count.
  for (size_t i = 0; i < kScanPadding; ++i) buf[n + i] = "{}/*\n\0ie"[i % 8];
  auto put = [&](size_t at) {
    for (size_t i = 0; i < fill.size() && at + i < n; ++i)
      buf[at + i] = fill[i];
  };
  switch (place) {
    case Place::kStart: put(0); break;
    case Place::kMiddle: put(n / 2); break;
    case Place::kEnd: put(n >= fill.size() ? n - fill.size() : 0); break;
    case Place::kWhole:
      for (size_t at = 0; at < n; at += fill.size()) put(at);
      break;
  }
  return buf;
}

// Every hit of a scanner that returns the next one or a "none" value, as
// offsets from b.
template <class Scan>
std::vector<ptrdiff_t> Hits(const char* b, const char* e, const char* none,
                            Scan scan) {
  std::vector<ptrdiff_t> hits;
  for (const char* p = b; p < e;) {
    const char* hit = scan(p, e);
    if (hit == none || hit == e) break;
    hits.push_back(hit - b);
    p = hit + 1;
  }
  return hits;
}

TEST(Scan, FastScannersEqualTheirByteByByteVersions) {
  for (size_t n : kLengths) {
    for (const std::string& fill : kFills) {
      for (Place place :
           {Place::kStart, Place::kMiddle, Place::kEnd, Place::kWhole}) {
        SCOPED_TRACE("length " + std::to_string(n) + ", fill '" + fill +
                     "', place " + std::to_string(static_cast<int>(place)));
        std::unique_ptr<char[]> buf = Make(n, fill, place);
        const char* b = buf.get();
        const char* e = b + n;
        EXPECT_EQ(BraceDifference(b, e), scalar::BraceDifference(b, e));
        for (char byte : {'\n', '\0', '{'})
          EXPECT_EQ(Hits(b, e, nullptr,
                         [&](const char* p, const char* q) {
                           return FindByte(p, q, byte);
                         }),
                    Hits(b, e, nullptr, [&](const char* p, const char* q) {
                      return scalar::FindByte(p, q, byte);
                    }));
        EXPECT_EQ(Hits(b, e, e, FindCodeByte),
                  Hits(b, e, e, scalar::FindCodeByte));
        EXPECT_EQ(Hits(b, e, nullptr, FindCommentEnd),
                  Hits(b, e, nullptr, scalar::FindCommentEnd));
        EXPECT_EQ(Hits(b, e, nullptr, FindKeywordStart),
                  Hits(b, e, nullptr, scalar::FindKeywordStart));
        for (size_t from : {size_t{0}, n / 2, n})
          EXPECT_EQ(SkipSpace(b + from, e) - b,
                    scalar::SkipSpace(b + from, e) - b);

        // The masks of the whole range answer as the scanners do, also for
        // searches that end early, as a line's do.
        BlockMasks masks;
        masks.Build(b, e);
        for (const char* end : {e, b + n / 2, b + (n + 1) / 2}) {
          EXPECT_EQ(Hits(b, end, nullptr,
                         [&](const char* p, const char* q) {
                           return masks.FindLineEnd(p, q);
                         }),
                    Hits(b, end, nullptr, [&](const char* p, const char* q) {
                      return scalar::FindByte(p, q, '\n');
                    }));
          EXPECT_EQ(Hits(b, end, end,
                         [&](const char* p, const char* q) {
                           return masks.FindCodeByte(p, q);
                         }),
                    Hits(b, end, end, scalar::FindCodeByte));
          for (const char* from : {b, b + n / 3, b + n / 2, end})
            if (from <= end)
              EXPECT_EQ(masks.SkipSpace(from, end) - b,
                        scalar::SkipSpace(from, end) - b);
        }
      }
    }
  }
}

// Every byte value in every one of the 64 lanes.
TEST(Scan, Classify64EqualsItsByteByByteVersion) {
  std::string bytes(256 + 64, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);  // 7 is odd: every value in a lane
  for (size_t at = 0; at <= 256; ++at) {
    const ByteClasses fast = Classify64(bytes.data() + at);
    const ByteClasses plain = scalar::Classify64(bytes.data() + at);
    EXPECT_EQ(fast.line_end, plain.line_end) << at;
    EXPECT_EQ(fast.code, plain.code) << at;
    EXPECT_EQ(fast.non_space, plain.non_space) << at;
  }
}

// The byte lanes of the bulk counter hold 255 hits: one more block before
// they are summed turned 256 hits into 0.
TEST(Scan, BraceDifferenceCountsEveryBraceOfLongRuns) {
  for (size_t n : {size_t{4080}, size_t{4081}, size_t{8161}, size_t{100000}}) {
    std::string opens(n + kScanPadding, '{'), closes(n + kScanPadding, '}');
    EXPECT_EQ(BraceDifference(opens.data(), opens.data() + n),
              static_cast<int64_t>(n));
    EXPECT_EQ(BraceDifference(closes.data(), closes.data() + n),
              -static_cast<int64_t>(n));
  }
}

TEST(Scan, CopyPaddedCopiesExactlyTheBytesAsked) {
  std::string from(200 + kScanPadding, '\0');
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>(i);
  for (size_t n : {0, 1, 15, 16, 17, 64, 65, 200}) {
    std::string to(n + 16, '#');
    CopyPadded(to.data(), from.data(), n);
    EXPECT_EQ(to.substr(0, n), from.substr(0, n)) << n;
  }
  CopyPadded(nullptr, nullptr, 0);  // no bytes: no pointer is used
}

}  // namespace
}  // namespace nestmark

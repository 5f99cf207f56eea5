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
                              "\"y'",
                              "*\\%",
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

// The offsets of the block walk's events, byte by byte: the first byte of
// every line that is no blank (its LF when it has none), every '/', '{' and
// '}', every LF.
std::vector<ptrdiff_t> PlainEvents(const char* b, const char* e) {
  std::vector<ptrdiff_t> events;
  bool at_start = true;
  for (const char* p = b; p < e; ++p) {
    const bool blank = scalar::IsSpaceByte(*p) && *p != '\n';
    const bool first = at_start && !blank;
    if (first) at_start = false;
    if (first || *p == '/' || *p == '{' || *p == '}' || *p == '\n')
      events.push_back(p - b);
    if (*p == '\n') at_start = true;
  }
  return events;
}

std::vector<ptrdiff_t> MaskEvents(const BlockMasks& masks, size_t n) {
  std::vector<ptrdiff_t> events;
  for (size_t i = 0; i < n; ++i)
    if (masks.chunks()[i / 64].events >> (i % 64) & 1)
      events.push_back(static_cast<ptrdiff_t>(i));
  return events;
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
        EXPECT_EQ(Hits(b, e, e, FindCByte), Hits(b, e, e, scalar::FindCByte));
        for (size_t from = 0; from < n; from += 7)
          EXPECT_EQ(CByteMask64(b + from), scalar::CByteMask64(b + from));
        if (n >= 64) {  // whole chunks, on the fastest scanner there is
          std::vector<uint64_t> masks(n / 64);
          CByteMaskChunks(b, n / 64, masks.data());
          for (size_t c = 0; c < n / 64; ++c)
            EXPECT_EQ(masks[c], scalar::CByteMask64(b + 64 * c));
        }
        EXPECT_EQ(Hits(b, e, nullptr, FindCommentEnd),
                  Hits(b, e, nullptr, scalar::FindCommentEnd));
        EXPECT_EQ(Hits(b, e, nullptr, FindCommentEndOrSplice),
                  Hits(b, e, nullptr, scalar::FindCommentEndOrSplice));
        EXPECT_EQ(Hits(b, e, nullptr, FindKeywordStart),
                  Hits(b, e, nullptr, scalar::FindKeywordStart));
        for (size_t from : {size_t{0}, n / 2, n})
          EXPECT_EQ(SkipSpace(b + from, e) - b,
                    scalar::SkipSpace(b + from, e) - b);

        // The masks of a range without NUL bytes: the events, the count
        // and the line ends, as found byte by byte.
        if (CutAtNul(b, e) == e) {
          BlockMasks masks;
          EXPECT_EQ(masks.Build(b, e), scalar::BraceDifference(b, e));
          EXPECT_EQ(MaskEvents(masks, n), PlainEvents(b, e));
          for (const char* end : {e, b + n / 2, b + (n + 1) / 2})
            EXPECT_EQ(Hits(b, end, nullptr,
                           [&](const char* p, const char* q) {
                             return masks.FindLineEnd(p, q);
                           }),
                      Hits(b, end, nullptr, [&](const char* p, const char* q) {
                        return scalar::FindByte(p, q, '\n');
                      }));
        }
      }
    }
  }
}

// Every version of the block classifier this build and processor have.
using Classifier = int64_t (*)(const char*, size_t, uint64_t&, ChunkEvents*);
std::vector<Classifier> Classifiers() {
  std::vector<Classifier> all = {ClassifyChunks};
#if defined(NESTMARK_SSE2)
  all.push_back(sse2::ClassifyChunks);
#endif
#if defined(NESTMARK_AVX2)
  if (UseAvx2()) all.push_back(avx2::ClassifyChunks);
#endif
  return all;
}

// Every byte value in every one of the 64 lanes, from both carries, and
// brace runs long enough to fill the byte lanes of the count (255 hits
// each) more than once.
TEST(Scan, ClassifyChunksEqualsItsByteByByteVersion) {
  std::string bytes(256 + 64, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);  // 7 is odd: every value in a lane
  for (Classifier classify : Classifiers()) {
    for (size_t at = 0; at <= 256; ++at) {
      for (uint64_t carry : {0, 1}) {
        ChunkEvents fast, plain;
        uint64_t fast_carry = carry, plain_carry = carry;
        EXPECT_EQ(
            classify(bytes.data() + at, 1, fast_carry, &fast),
            scalar::ClassifyChunks(bytes.data() + at, 1, plain_carry, &plain));
        EXPECT_EQ(fast.line_end, plain.line_end) << at;
        EXPECT_EQ(fast.events, plain.events) << at;
        EXPECT_EQ(fast_carry, plain_carry) << at;
      }
    }
    for (size_t chunks :
         {size_t{63}, size_t{64}, size_t{127}, size_t{128}, size_t{300}}) {
      std::vector<ChunkEvents> out(chunks);
      std::string opens(64 * chunks, '{'), mixed(64 * chunks, '}');
      for (size_t i = 0; i < mixed.size(); i += 3) mixed[i] = '{';
      uint64_t carry = 1;
      EXPECT_EQ(classify(opens.data(), chunks, carry, out.data()),
                static_cast<int64_t>(opens.size()));
      EXPECT_EQ(
          classify(mixed.data(), chunks, carry, out.data()),
          scalar::BraceDifference(mixed.data(), mixed.data() + mixed.size()));
    }
  }
}

TEST(Scan, CopyPaddedCopiesExactlyTheBytesAsked) {
  std::string from(200 + kScanPadding, '\0');
  for (size_t i = 0; i < from.size(); ++i) from[i] = static_cast<char>(i);
  for (size_t n : {0, 1, 15, 16, 17, 31, 32, 33, 64, 65, 200}) {
    std::string to(n + 32, '#');
    CopyPadded(to.data(), from.data(), n);
    EXPECT_EQ(to.substr(0, n), from.substr(0, n)) << n;
  }
  CopyPadded(nullptr, nullptr, 0);  // no bytes: no pointer is used
}

}  // namespace
}  // namespace nestmark

// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Byte scanning primitives for the engine's hot loops. Every intrinsic the
// engine uses lives here; which ones a build has, in engine/simd.h.
//
// Performance-critical. The SSE2 scanners read whole 16-byte blocks and may
// look at up to kScanPadding bytes past `end`: callers keep that much
// readable memory after every line they scan (the bytes there are never
// used). Each scanner has a plain byte-by-byte version in `scalar`, which
// builds without SSE2 (or with NESTMARK_NO_SIMD) use and the tests hold the
// fast ones to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/simd.h"

namespace nestmark {

inline constexpr size_t kScanPadding = 64;

// The first `byte` in [b, e), or e.
inline const char* CutAtByte(const char* b, const char* e, char byte) {
  if (e <= b) return e;
  const void* at = memchr(b, byte, static_cast<size_t>(e - b));
  return at ? static_cast<const char*>(at) : e;
}

// A line ends at its first NUL: nothing after it is counted or listed.
inline const char* CutAtNul(const char* b, const char* e) {
  return CutAtByte(b, e, '\0');
}

namespace scalar {

inline const char* FindByte(const char* p, const char* end, char byte) {
  for (; p < end; ++p)
    if (*p == byte) return p;
  return nullptr;
}

inline bool IsSpaceByte(char c) { return c == ' ' || (c >= 9 && c <= 13); }

inline const char* SkipSpace(const char* p, const char* end) {
  while (p < end && IsSpaceByte(*p)) ++p;
  return p;
}

inline const char* FindCodeByte(const char* p, const char* end) {
  while (p < end && *p != '/' && *p != '{' && *p != '}') ++p;
  return p;
}

// The C rules' bytes that matter: '/', '"', '\'', '{', '}', '\\' and '%'
// (of the digraphs <% %> %:).
inline bool IsCByte(char c) {
  return c == '/' || c == '"' || c == '\'' || c == '{' || c == '}' ||
         c == '\\' || c == '%';
}

inline const char* FindCByte(const char* p, const char* end) {
  while (p < end && !IsCByte(*p)) ++p;
  return p;
}

inline uint64_t CByteMask64(const char* p) {
  uint64_t mask = 0;
  for (int i = 0; i < 64; ++i)
    if (IsCByte(p[i])) mask |= uint64_t{1} << i;
  return mask;
}

inline const char* FindCommentEnd(const char* p, const char* end) {
  for (; end - p >= 2; ++p)
    if (p[0] == '*' && p[1] == '/') return p;
  return nullptr;
}

inline const char* FindCommentEndOrSplice(const char* p, const char* end) {
  for (; end - p >= 2; ++p)
    if (p[0] == '*' && (p[1] == '/' || p[1] == '\\')) return p;
  return nullptr;
}

inline bool IsKeywordStart(const char* p) {
  return (p[0] == 'i' && p[1] == 'f') ||
         (p[0] == 'e' && (p[1] == 'l' || p[1] == 'n'));
}

inline const char* FindKeywordStart(const char* p, const char* end) {
  for (; end - p >= 2; ++p)
    if (IsKeywordStart(p)) return p;
  return nullptr;
}

inline unsigned KeywordStarts16(const char* p, const char* last) {
  unsigned mask = 0;
  for (int k = 0; k < 16 && p + k < last; ++k)
    if (IsKeywordStart(p + k)) mask |= 1u << k;
  return mask;
}

inline int64_t BraceDifference(const char* p, const char* end) {
  int64_t n = 0;
  for (; p < end; ++p) n += (*p == '{') - (*p == '}');
  return n;
}

}  // namespace scalar

// The classes of the 64 bytes at p that the block walk looks for: bit i of
// each mask stands for p[i].
struct ByteClasses {
  uint64_t line_end;  // '\n'
  uint64_t code;      // '/', '{' or '}'
  uint64_t blank;     // C-locale whitespace other than '\n'
};

// What the block walk takes from a chunk of 64 bytes: bit i of each mask
// stands for byte i.
struct ChunkEvents {
  uint64_t line_end;  // '\n'
  // The first non-blank byte of every line (its LF when it has none), and
  // every '/', '{', '}' and LF.
  uint64_t events;
};

// The events of a chunk from its classes. A line start adds one at the
// bottom of the run of blanks it begins, and the carry lands on the byte
// after the run. `carry` is 1 when a line's leading blanks reach into the
// chunk (a line begins at its first byte, or the last chunk's last line has
// had only blanks), and is set for the next chunk.
inline ChunkEvents LineEvents(const ByteClasses& c, uint64_t& carry) {
  const uint64_t starts = c.line_end << 1 | carry;
  const uint64_t sum = c.blank + (starts & c.blank);
  carry = c.line_end >> 63 | (sum < c.blank);
  return {c.line_end, ((sum | starts) & ~c.blank) | c.code | c.line_end};
}

namespace scalar {

inline ByteClasses Classify64(const char* p) {
  ByteClasses c{0, 0, 0};
  for (int i = 0; i < 64; ++i) {
    const uint64_t bit = uint64_t{1} << i;
    if (p[i] == '\n') c.line_end |= bit;
    if (p[i] == '/' || p[i] == '{' || p[i] == '}') c.code |= bit;
    if (IsSpaceByte(p[i]) && p[i] != '\n') c.blank |= bit;
  }
  return c;
}

inline int64_t ClassifyChunks(const char* p, size_t count, uint64_t& carry,
                              ChunkEvents* out) {
  for (size_t k = 0; k < count; ++k)
    out[k] = LineEvents(Classify64(p + 64 * k), carry);
  return BraceDifference(p, p + 64 * count);
}

}  // namespace scalar

#if defined(NESTMARK_SSE2)
namespace scan_detail {

inline __m128i Load(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Bits of `mask` for the bytes before `end`, in a block that starts at p.
inline unsigned Clip(unsigned mask, const char* p, const char* end) {
  ptrdiff_t left = end - p;
  return left >= 16 ? mask : mask & ((1u << left) - 1);
}

}  // namespace scan_detail
#endif

// The first `byte` in [p, end), or nullptr.
inline const char* FindByte(const char* p, const char* end, char byte) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  const __m128i b = _mm_set1_epi8(byte);
  for (; p < end; p += 16) {
    unsigned mask = Clip(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p), b)), p, end);
    if (mask) return p + __builtin_ctz(mask);
  }
  return nullptr;
#else
  return scalar::FindByte(p, end, byte);
#endif
}

// The first byte in [p, end) that is no C-locale whitespace (9 to 13, 32).
inline const char* SkipSpace(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  const __m128i nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4),
                blank = _mm_set1_epi8(' ');
  for (; p < end; p += 16) {
    __m128i v = Load(p);
    __m128i d = _mm_sub_epi8(v, nine);  // 9..13 become 0..4
    __m128i space = _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(d, four), d),
                                 _mm_cmpeq_epi8(v, blank));
    unsigned other = Clip(~_mm_movemask_epi8(space) & 0xFFFF, p, end);
    if (other) return p + __builtin_ctz(other);
  }
  return end;
#else
  return scalar::SkipSpace(p, end);
#endif
}

// The first '/', '{' or '}' in [p, end), or end.
inline const char* FindCodeByte(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  for (; p < end; p += 16) {
    __m128i v = Load(p);
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, open)),
        _mm_cmpeq_epi8(v, close));
    unsigned mask = Clip(_mm_movemask_epi8(hit), p, end);
    if (mask) return p + __builtin_ctz(mask);
  }
  return end;
#else
  return scalar::FindCodeByte(p, end);
#endif
}

#if defined(NESTMARK_SSE2)
namespace scan_detail {
// The C bytes of 16 bytes, one bit each.
inline unsigned CBytes16(const char* p) {
  const __m128i v = Load(p);
  const __m128i hit = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('/')),
                                _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))),
                   _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))),
      _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\'')),
                       _mm_cmpeq_epi8(v, _mm_set1_epi8('%'))),
          _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('{')),
                       _mm_cmpeq_epi8(v, _mm_set1_epi8('}')))));
  return static_cast<unsigned>(_mm_movemask_epi8(hit));
}
}  // namespace scan_detail
#endif

// The first of '/', '"', '\'', '{', '}', '\\' and '%' in [p, end), or end.
inline const char* FindCByte(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  for (; p < end; p += 16) {
    unsigned mask = Clip(CBytes16(p), p, end);
    if (mask) return p + __builtin_ctz(mask);
  }
  return end;
#else
  return scalar::FindCByte(p, end);
#endif
}

// Bit i set when p[i] is one of FindCByte's bytes, for the 64 bytes at p.
inline uint64_t CByteMask64(const char* p) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  uint64_t mask = 0;
  for (int k = 0; k < 4; ++k)
    mask |= static_cast<uint64_t>(CBytes16(p + 16 * k)) << (16 * k);
  return mask;
#else
  return scalar::CByteMask64(p);
#endif
}

// The first "*/" in [p, end), pointing at its '*', or nullptr.
inline const char* FindCommentEnd(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  if (end - p < 2) return nullptr;
  const __m128i star = _mm_set1_epi8('*');
  const __m128i slash = _mm_set1_epi8('/');
  const char* last = end - 1;  // a '*' there has no '/' after it
  for (; p < last; p += 16) {
    __m128i hit = _mm_and_si128(_mm_cmpeq_epi8(Load(p), star),
                                _mm_cmpeq_epi8(Load(p + 1), slash));
    unsigned mask = Clip(_mm_movemask_epi8(hit), p, last);
    if (mask) return p + __builtin_ctz(mask);
  }
  return nullptr;
#else
  return scalar::FindCommentEnd(p, end);
#endif
}

// The first '*' in [p, end) followed by '/' or '\\' (a "*/", or a '*' that
// may end a comment across a backslash-newline), or nullptr.
inline const char* FindCommentEndOrSplice(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  if (end - p < 2) return nullptr;
  const __m128i star = _mm_set1_epi8('*');
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i backslash = _mm_set1_epi8('\\');
  const char* last = end - 1;
  for (; p < last; p += 16) {
    const __m128i next = Load(p + 1);
    __m128i hit = _mm_and_si128(
        _mm_cmpeq_epi8(Load(p), star),
        _mm_or_si128(_mm_cmpeq_epi8(next, slash),
                     _mm_cmpeq_epi8(next, backslash)));
    unsigned mask = Clip(_mm_movemask_epi8(hit), p, last);
    if (mask) return p + __builtin_ctz(mask);
  }
  return nullptr;
#else
  return scalar::FindCommentEndOrSplice(p, end);
#endif
}

// Bit k for each of the 16 places p + k before `last` where "if", "el" or
// "en" begins: where a directive keyword may stand. The byte at `last` may
// only be the second of a pair.
inline unsigned KeywordStarts16(const char* p, const char* last) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  const __m128i i = _mm_set1_epi8('i'), f = _mm_set1_epi8('f');
  const __m128i e = _mm_set1_epi8('e'), l = _mm_set1_epi8('l'),
                n = _mm_set1_epi8('n');
  const __m128i a = Load(p);
  const __m128i b = Load(p + 1);
  const __m128i hit = _mm_or_si128(
      _mm_and_si128(_mm_cmpeq_epi8(a, i), _mm_cmpeq_epi8(b, f)),
      _mm_and_si128(_mm_cmpeq_epi8(a, e),
                    _mm_or_si128(_mm_cmpeq_epi8(b, l), _mm_cmpeq_epi8(b, n))));
  return Clip(_mm_movemask_epi8(hit), p, last);
#else
  return scalar::KeywordStarts16(p, last);
#endif
}

// The first place in [p, end) where "if", "el" or "en" begins (both bytes
// before end), or nullptr.
inline const char* FindKeywordStart(const char* p, const char* end) {
  if (end - p < 2) return nullptr;
  const char* const last = end - 1;  // every keyword has two bytes or more
  for (; p < last; p += 16)
    if (unsigned mask = KeywordStarts16(p, last))
      return p + __builtin_ctz(mask);
  return nullptr;
}

// The count of '{' minus the count of '}' in [p, end).
inline int64_t BraceDifference(const char* p, const char* end) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  // Each byte lane counts the hits at its position in up to kBlocks blocks,
  // the masked last block included, so that no lane passes 255 before the
  // lanes are summed; popcount is no baseline instruction.
  constexpr int kBlocks = 255;
  alignas(16) static const unsigned char kLanes[32] = {
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i zero = _mm_setzero_si128();
  int64_t n = 0;
  while (p < end) {
    __m128i opens = zero, closes = zero;
    int blocks = 0;
    for (; blocks < kBlocks && end - p >= 16; ++blocks, p += 16) {
      __m128i v = Load(p);
      opens = _mm_sub_epi8(opens, _mm_cmpeq_epi8(v, open));
      closes = _mm_sub_epi8(closes, _mm_cmpeq_epi8(v, close));
    }
    if (blocks < kBlocks && p < end) {  // fewer than 16 bytes are left
      __m128i v = Load(p);
      __m128i lanes = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(kLanes + 16 - (end - p)));
      opens =
          _mm_add_epi8(opens, _mm_and_si128(_mm_cmpeq_epi8(v, open), lanes));
      closes =
          _mm_add_epi8(closes, _mm_and_si128(_mm_cmpeq_epi8(v, close), lanes));
      p = end;
    }
    __m128i so = _mm_sad_epu8(opens, zero), sc = _mm_sad_epu8(closes, zero);
    n += _mm_cvtsi128_si32(so) + _mm_extract_epi16(so, 4);
    n -= _mm_cvtsi128_si32(sc) + _mm_extract_epi16(sc, 4);
  }
  return n;
#else
  return scalar::BraceDifference(p, end);
#endif
}

#if defined(NESTMARK_SSE2)
namespace sse2 {

inline int64_t ClassifyChunks(const char* p, size_t count, uint64_t& carry,
                              ChunkEvents* out) {
  using namespace scan_detail;
  const __m128i lf = _mm_set1_epi8('\n'), slash = _mm_set1_epi8('/'),
                open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}'),
                nine = _mm_set1_epi8(9), four = _mm_set1_epi8(4),
                blank = _mm_set1_epi8(' '), zero = _mm_setzero_si128();
  int64_t n = 0;
  while (count > 0) {
    // Each byte lane counts the braces at its place in up to 63 chunks (4
    // blocks each), so that no lane passes 255 before the lanes are summed.
    const size_t group = count < 63 ? count : 63;
    __m128i opens = zero, closes = zero;
    for (size_t g = 0; g < group; ++g, p += 64, ++out) {
      uint64_t line_end = 0, code = 0, space = 0;
      for (int k = 0; k < 4; ++k) {
        const __m128i v = Load(p + 16 * k);
        const __m128i is_open = _mm_cmpeq_epi8(v, open);
        const __m128i is_close = _mm_cmpeq_epi8(v, close);
        opens = _mm_sub_epi8(opens, is_open);
        closes = _mm_sub_epi8(closes, is_close);
        const __m128i d = _mm_sub_epi8(v, nine);  // 9..13 become 0..4
        const __m128i is_space = _mm_or_si128(
            _mm_cmpeq_epi8(_mm_min_epu8(d, four), d), _mm_cmpeq_epi8(v, blank));
        const __m128i is_code = _mm_or_si128(_mm_or_si128(is_open, is_close),
                                             _mm_cmpeq_epi8(v, slash));
        const int shift = 16 * k;
        line_end |= static_cast<uint64_t>(static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(v, lf))))
                    << shift;
        code |= static_cast<uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(is_code)))
                << shift;
        space |= static_cast<uint64_t>(
                     static_cast<unsigned>(_mm_movemask_epi8(is_space)))
                 << shift;
      }
      *out = LineEvents({line_end, code, space & ~line_end}, carry);
    }
    count -= group;
    const __m128i so = _mm_sad_epu8(opens, zero),
                  sc = _mm_sad_epu8(closes, zero);
    n += _mm_cvtsi128_si32(so) + _mm_extract_epi16(so, 4);
    n -= _mm_cvtsi128_si32(sc) + _mm_extract_epi16(sc, 4);
  }
  return n;
}

}  // namespace sse2
#endif

#if defined(NESTMARK_AVX2)
namespace avx2 {

// ClassifyChunks for processors with AVX2, which UseAvx2 tells.
__attribute__((target("avx2"))) inline int64_t ClassifyChunks(
    const char* p, size_t count, uint64_t& carry, ChunkEvents* out) {
  const __m256i lf = _mm256_set1_epi8('\n'), slash = _mm256_set1_epi8('/'),
                open = _mm256_set1_epi8('{'), close = _mm256_set1_epi8('}'),
                nine = _mm256_set1_epi8(9), four = _mm256_set1_epi8(4),
                blank = _mm256_set1_epi8(' '), zero = _mm256_setzero_si256();
  int64_t n = 0;
  while (count > 0) {
    // Each byte lane counts the braces at its place in up to 127 chunks (2
    // blocks each), so that no lane passes 255 before the lanes are summed.
    const size_t group = count < 127 ? count : 127;
    __m256i opens = zero, closes = zero;
    for (size_t g = 0; g < group; ++g, p += 64, ++out) {
      uint64_t line_end = 0, code = 0, space = 0;
      for (int k = 0; k < 2; ++k) {
        const __m256i v =
            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
        const __m256i is_open = _mm256_cmpeq_epi8(v, open);
        const __m256i is_close = _mm256_cmpeq_epi8(v, close);
        opens = _mm256_sub_epi8(opens, is_open);
        closes = _mm256_sub_epi8(closes, is_close);
        const __m256i d = _mm256_sub_epi8(v, nine);  // 9..13 become 0..4
        const __m256i is_space =
            _mm256_or_si256(_mm256_cmpeq_epi8(_mm256_min_epu8(d, four), d),
                            _mm256_cmpeq_epi8(v, blank));
        const __m256i is_code = _mm256_or_si256(
            _mm256_or_si256(is_open, is_close), _mm256_cmpeq_epi8(v, slash));
        const int shift = 32 * k;
        line_end |= static_cast<uint64_t>(static_cast<uint32_t>(
                        _mm256_movemask_epi8(_mm256_cmpeq_epi8(v, lf))))
                    << shift;
        code |= static_cast<uint64_t>(
                    static_cast<uint32_t>(_mm256_movemask_epi8(is_code)))
                << shift;
        space |= static_cast<uint64_t>(
                     static_cast<uint32_t>(_mm256_movemask_epi8(is_space)))
                 << shift;
      }
      *out = LineEvents({line_end, code, space & ~line_end}, carry);
    }
    count -= group;
    const __m256i lanes = _mm256_sub_epi64(_mm256_sad_epu8(opens, zero),
                                           _mm256_sad_epu8(closes, zero));
    const __m128i sum = _mm_add_epi64(_mm256_castsi256_si128(lanes),
                                      _mm256_extracti128_si256(lanes, 1));
    n += _mm_cvtsi128_si64(sum) +
         _mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum));
  }
  return n;
}

// CByteMask64 for `count` chunks of 64 bytes at p, 32 bytes a compare.
__attribute__((target("avx2"))) inline void CByteMaskChunks(const char* p,
                                                            size_t count,
                                                            uint64_t* out) {
  const __m256i slash = _mm256_set1_epi8('/'), dquote = _mm256_set1_epi8('"'),
                squote = _mm256_set1_epi8('\''), open = _mm256_set1_epi8('{'),
                close = _mm256_set1_epi8('}'),
                backslash = _mm256_set1_epi8('\\'),
                percent = _mm256_set1_epi8('%');
  for (size_t c = 0; c < count; ++c, p += 64) {
    uint64_t mask = 0;
    for (int k = 0; k < 2; ++k) {
      const __m256i v =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * k));
      const __m256i hit = _mm256_or_si256(
          _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, slash),
                                          _mm256_cmpeq_epi8(v, dquote)),
                          _mm256_cmpeq_epi8(v, backslash)),
          _mm256_or_si256(
              _mm256_or_si256(_mm256_cmpeq_epi8(v, squote),
                              _mm256_cmpeq_epi8(v, percent)),
              _mm256_or_si256(_mm256_cmpeq_epi8(v, open),
                              _mm256_cmpeq_epi8(v, close))));
      mask |= static_cast<uint64_t>(
                  static_cast<uint32_t>(_mm256_movemask_epi8(hit)))
              << (32 * k);
    }
    out[c] = mask;
  }
}

}  // namespace avx2

// Whether this processor runs the AVX2 scanners.
inline bool UseAvx2() {
  static const bool use = __builtin_cpu_supports("avx2");
  return use;
}
#endif

// Classifies the `count` 64-byte chunks at p into their events, out[0,
// count), and returns their count of '{' minus '}': one pass over the bytes
// for both. `carry` as for LineEvents.
inline int64_t ClassifyChunks(const char* p, size_t count, uint64_t& carry,
                              ChunkEvents* out) {
#if defined(NESTMARK_AVX2)
  if (UseAvx2()) return avx2::ClassifyChunks(p, count, carry, out);
#endif
#if defined(NESTMARK_SSE2)
  return sse2::ClassifyChunks(p, count, carry, out);
#else
  return scalar::ClassifyChunks(p, count, carry, out);
#endif
}

// CByteMask64 of each of the `count` 64-byte chunks at p, into out.
inline void CByteMaskChunks(const char* p, size_t count, uint64_t* out) {
#if defined(NESTMARK_AVX2)
  if (UseAvx2()) return avx2::CByteMaskChunks(p, count, out);
#endif
  for (size_t c = 0; c < count; ++c) out[c] = CByteMask64(p + 64 * c);
}

// Copies n bytes from b to o. Short texts go in whole 16-byte blocks, those
// of up to 32 bytes in two, with no call into the library and no test of
// their length: b must be followed by kScanPadding readable bytes and o by
// 32 writable ones. No bytes: no pointer is used.
inline void CopyPadded(char* o, const char* b, size_t n) {
#if defined(NESTMARK_SSE2)
  using namespace scan_detail;
  if (n - 1 < 32) {  // 1 to 32 bytes
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o), Load(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 16), Load(b + 16));
    return;
  }
  if (n <= 64) {
    for (size_t i = 0; i < n; i += 16)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), Load(b + i));
    return;
  }
#endif
  if (n != 0) memcpy(o, b, n);
}

}  // namespace nestmark

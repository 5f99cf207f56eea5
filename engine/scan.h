// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Byte scanning primitives for the engine's hot loops.
//
// Performance-critical. The scanners read whole 16-byte blocks and may look
// at up to kScanPadding bytes past `end`: callers keep that much readable
// memory after every line they scan (the bytes there are never used).
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nestmark {

inline constexpr size_t kScanPadding = 32;

#if defined(__SSE2__)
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
#if defined(__SSE2__)
  using namespace scan_detail;
  const __m128i b = _mm_set1_epi8(byte);
  for (; p < end; p += 16) {
    unsigned mask = Clip(_mm_movemask_epi8(_mm_cmpeq_epi8(Load(p), b)), p, end);
    if (mask) return p + __builtin_ctz(mask);
  }
  return nullptr;
#else
  return static_cast<const char*>(memchr(p, byte, end - p));
#endif
}

// The first byte in [p, end) that is no C-locale whitespace (9 to 13, 32).
inline const char* SkipSpace(const char* p, const char* end) {
#if defined(__SSE2__)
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
  while (p < end && (*p == ' ' || (*p >= 9 && *p <= 13))) ++p;
  return p;
#endif
}

// The first '/', '{' or '}' in [p, end), or end.
inline const char* FindCodeByte(const char* p, const char* end) {
#if defined(__SSE2__)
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
  while (p < end && *p != '/' && *p != '{' && *p != '}') ++p;
  return p;
#endif
}

// The first "*/" in [p, end), pointing at its '*', or nullptr.
inline const char* FindCommentEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  using namespace scan_detail;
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
  for (; end - p >= 2; ++p)
    if (p[0] == '*' && p[1] == '/') return p;
  return nullptr;
#endif
}

// The count of '{' minus the count of '}' in [p, end).
inline int64_t BraceDifference(const char* p, const char* end) {
#if defined(__SSE2__)
  using namespace scan_detail;
  // Byte lanes count hits (at most 255 blocks before they are summed), and
  // the last block is masked to the bytes before end; popcount is no
  // baseline instruction.
  alignas(16) static const unsigned char kLanes[32] = {
      1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i zero = _mm_setzero_si128();
  int64_t n = 0;
  while (p < end) {
    __m128i opens = zero, closes = zero;
    for (int i = 0; i < 255 && end - p >= 16; ++i, p += 16) {
      __m128i v = Load(p);
      opens = _mm_sub_epi8(opens, _mm_cmpeq_epi8(v, open));
      closes = _mm_sub_epi8(closes, _mm_cmpeq_epi8(v, close));
    }
    if (end - p < 16 && p < end) {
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
  int64_t n = 0;
  for (; p < end; ++p) n += (*p == '{') - (*p == '}');
  return n;
#endif
}

}  // namespace nestmark

// Byte scanning primitives for the engine's hot loops.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nestmark {

// The first '/', '{' or '}' in [p, end), or end.
inline const char* FindCodeByte(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i slash = _mm_set1_epi8('/');
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  while (end - p >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, slash), _mm_cmpeq_epi8(v, open)),
        _mm_cmpeq_epi8(v, close));
    if (int mask = _mm_movemask_epi8(hit)) return p + __builtin_ctz(mask);
    p += 16;
  }
#endif
  while (p < end && *p != '/' && *p != '{' && *p != '}') ++p;
  return p;
}

// The count of '{' minus the count of '}' in [p, end).
inline int64_t BraceDifference(const char* p, const char* end) {
  int64_t n = 0;
#if defined(__SSE2__)
  const __m128i open = _mm_set1_epi8('{');
  const __m128i close = _mm_set1_epi8('}');
  const __m128i zero = _mm_setzero_si128();
  while (end - p >= 16) {
    // Byte lanes count at most 255 hits before they are summed.
    size_t blocks = static_cast<size_t>(end - p) / 16;
    if (blocks > 255) blocks = 255;
    __m128i opens = zero, closes = zero;
    for (size_t i = 0; i < blocks; ++i, p += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      opens = _mm_sub_epi8(opens, _mm_cmpeq_epi8(v, open));
      closes = _mm_sub_epi8(closes, _mm_cmpeq_epi8(v, close));
    }
    __m128i so = _mm_sad_epu8(opens, zero), sc = _mm_sad_epu8(closes, zero);
    n += _mm_cvtsi128_si32(so) + _mm_extract_epi16(so, 4);
    n -= _mm_cvtsi128_si32(sc) + _mm_extract_epi16(sc, 4);
  }
#endif
  for (; p < end; ++p) n += (*p == '{') - (*p == '}');
  return n;
}

}  // namespace nestmark

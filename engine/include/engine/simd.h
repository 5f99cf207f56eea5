// SPDX-FileCopyrightText: 2026 The Nestmark developers
// SPDX-License-Identifier: MIT
// Which vector instructions a build scans with: NESTMARK_SSE2 (and
// NESTMARK_AVX2, chosen at run time) unless the target lacks them or the
// build asks for the plain scanners (NESTMARK_NO_SIMD). Every room that
// scans bytes in bulk picks by these, as the engine does.
#pragma once

#if defined(__SSE2__) && !defined(NESTMARK_NO_SIMD)
#define NESTMARK_SSE2 1
#include <emmintrin.h>
// The block classifier also has an AVX2 version, chosen at run time.
#if defined(__x86_64__) && defined(__GNUC__)
#define NESTMARK_AVX2 1
#include <immintrin.h>
#endif
#endif

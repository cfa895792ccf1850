// SPDX-License-Identifier: MIT
// What the AVX-512 variants of the kernels share: the x86 intrinsics, and the attributes that
// compile a function for the instructions that has_avx512() asks of the processor, AVX-512 F,
// BW and VBMI. Only the source files of those variants include it.
#pragma once

// GCC 12's AVX-512 intrinsics start some results from a deliberately undefined vector, which it
// then warns of as uninitialised (its bug 105593, mended in GCC 13); the warning is of the
// header's lines, and silenced for them alone.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#define MATRIX_REPORT_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi")))
#define MATRIX_REPORT_AVX512_INLINE \
  __attribute__((target("avx512f,avx512bw,avx512vbmi"), always_inline)) inline

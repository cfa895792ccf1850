// SPDX-License-Identifier: MIT
// Writing a run of cells sixteen at a time with AVX2, each field's digits computed rather than
// copied from the lookup table, for x86 processors that have it: neither the package nor 32-bit
// builds may assume it, so it is dispatched to at run time. The tail of a row goes the baseline
// variant's way.
#include <immintrin.h>

#include "format/digit_words.hpp"
#include "format/number_format.hpp"
#include "format/write_cells.hpp"

namespace format::detail {
namespace {

constexpr std::size_t kStep = 16;  // cells a step: two vectors of eight floats
constexpr std::size_t kStepBytes = kStep * kCellBytes;
// A cell's five digits and space are the three 16-bit words that format_sixteen() computes.
static_assert(kCellBytes == 6);

#define MATRIX_REPORT_AVX2 __attribute__((target("avx2")))
#define MATRIX_REPORT_AVX2_INLINE __attribute__((target("avx2"), always_inline)) inline

// `vector` as it is, but hidden from the compiler, which would otherwise build each constant
// again inside the loop, at a cost of two shuffle-port instructions each, rather than load it.
MATRIX_REPORT_AVX2_INLINE __m256i opaque(__m256i vector) {
  asm("" : "+x"(vector));
  return vector;
}

MATRIX_REPORT_AVX2_INLINE __m256i words_of(unsigned value) {
  return opaque(_mm256_set1_epi16(static_cast<short>(value)));
}

// The constants of a step, made once a row.
struct Constants {
  __m256i by_ten, by_hundred, by_thousand, by_ten_thousand, pair_fold, ten;
  __m256i spaces, low_digit, high_digit, last_digit_and_space;
  __m256i to_first, to_second, to_third;
};

MATRIX_REPORT_AVX2_INLINE Constants make_constants() {
  // Where each word of a half goes: its piece of the output takes it at these places.
  const __m256i to_first = _mm256_setr_epi8(0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11, 0,
                                            1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5, 10, 11);
  const __m256i to_second = _mm256_setr_epi8(10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5,
                                             10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4, 5);
  const __m256i to_third = _mm256_setr_epi8(4, 5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15, 4,
                                            5, 10, 11, 0, 1, 6, 7, 12, 13, 2, 3, 8, 9, 14, 15);
  return {words_of(kByTen.multiplier),
          words_of(kByHundred.multiplier),
          words_of(kByThousand.multiplier),
          words_of(kByTenThousand.multiplier),
          words_of(kPairFold),
          words_of(10),
          words_of(kSpaces),
          words_of(kLowDigit),
          words_of(kHighDigit),
          words_of(kLastDigitAndSpace),
          opaque(to_first),
          opaque(to_second),
          opaque(to_third)};
}

// Checks sixteen cells for the table and writes their fields, 96 bytes, in three whole stores.
// Returns false, having written nothing, where one of them is not a table's whole number: a
// float whose trip to an integer and back gives the very same bits (so that -0, NaN,
// fractions and values too large for an integer fail), and whose integer is 0 ... 32767.
MATRIX_REPORT_AVX2_INLINE bool format_sixteen(const Constants& k, const float* values, char* out) {
  __m256 low = _mm256_loadu_ps(values);
  __m256 high = _mm256_loadu_ps(values + 8);
  __m256i low_wholes = _mm256_cvttps_epi32(low);
  __m256i high_wholes = _mm256_cvttps_epi32(high);
  __m256i changed_low = _mm256_xor_si256(_mm256_castps_si256(_mm256_cvtepi32_ps(low_wholes)),
                                         _mm256_castps_si256(low));
  __m256i changed_high = _mm256_xor_si256(_mm256_castps_si256(_mm256_cvtepi32_ps(high_wholes)),
                                          _mm256_castps_si256(high));
  __m256i past_table =
      _mm256_or_si256(_mm256_srli_epi32(low_wholes, 15), _mm256_srli_epi32(high_wholes, 15));
  __m256i outside = _mm256_or_si256(_mm256_or_si256(changed_low, changed_high), past_table);
  if (!_mm256_testz_si256(outside, outside)) return false;

  // The sixteen values as 16-bit lanes, in order, their quotients by 10 ... 10000, and the
  // three words of each cell from them, as digit_words.hpp says.
  __m256i v = _mm256_permute4x64_epi64(_mm256_packus_epi32(low_wholes, high_wholes), 0xD8);
  __m256i q1 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, k.by_ten), kByTen.shift);
  __m256i q2 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, k.by_hundred), kByHundred.shift);
  __m256i q3 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, k.by_thousand), kByThousand.shift);
  __m256i q4 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, k.by_ten_thousand), kByTenThousand.shift);
  __m256i word0 = _mm256_sub_epi16(_mm256_slli_epi16(q3, 8), _mm256_mullo_epi16(q4, k.pair_fold));
  word0 = _mm256_add_epi16(
      _mm256_add_epi16(word0, k.spaces),
      _mm256_add_epi16(_mm256_sign_epi16(k.low_digit, q4), _mm256_sign_epi16(k.high_digit, q3)));
  __m256i word1 = _mm256_sub_epi16(
      _mm256_sub_epi16(_mm256_slli_epi16(q1, 8), _mm256_mullo_epi16(q2, k.pair_fold)),
      _mm256_mullo_epi16(q3, k.ten));
  word1 = _mm256_add_epi16(
      _mm256_add_epi16(word1, k.spaces),
      _mm256_add_epi16(_mm256_sign_epi16(k.low_digit, q2), _mm256_sign_epi16(k.high_digit, q1)));
  __m256i word2 =
      _mm256_add_epi16(_mm256_sub_epi16(v, _mm256_mullo_epi16(q1, k.ten)), k.last_digit_and_space);

  // Each half of a vector holds eight cells, whose 24 words make three 16-byte pieces of the
  // output. One shuffle puts each word where its piece takes it, two blends a piece together,
  // and the pieces of the two halves are paired into three whole 32-byte stores.
  __m256i s0 = _mm256_shuffle_epi8(word0, k.to_first);
  __m256i s1 = _mm256_shuffle_epi8(word1, k.to_second);
  __m256i s2 = _mm256_shuffle_epi8(word2, k.to_third);
  // Words 1, 4, 7 of a piece from the second source, words 2, 5 from the third.
  __m256i piece0 = _mm256_blend_epi16(_mm256_blend_epi16(s0, s1, 0x92), s2, 0x24);
  __m256i piece1 = _mm256_blend_epi16(_mm256_blend_epi16(s2, s0, 0x92), s1, 0x24);
  __m256i piece2 = _mm256_blend_epi16(_mm256_blend_epi16(s1, s2, 0x92), s0, 0x24);
  auto* store = reinterpret_cast<__m256i*>(out);
  _mm256_storeu_si256(store, _mm256_permute2x128_si256(piece0, piece1, 0x20));
  _mm256_storeu_si256(store + 1, _mm256_permute2x128_si256(piece2, piece0, 0x30));
  _mm256_storeu_si256(store + 2, _mm256_permute2x128_si256(piece1, piece2, 0x31));
  return true;
}

}  // namespace

MATRIX_REPORT_AVX2 char* WriteCells::avx2(const float* values, std::size_t count,
                                          std::size_t readable, char* out) {
  const Constants constants = make_constants();
  std::size_t whole_steps = count / kStep;
  for (std::size_t step = 0; step < whole_steps; ++step) {
    fetch_ahead(values, step * kStep, readable);
    if (!format_sixteen(constants, values + step * kStep, out + step * kStepBytes)) {
      return nullptr;
    }
  }
  std::size_t done = whole_steps * kStep;
  return WriteCellsVariants::baseline()(values + done, count - done, readable - done,
                                        out + whole_steps * kStepBytes);
}

#undef MATRIX_REPORT_AVX2_INLINE
#undef MATRIX_REPORT_AVX2

}  // namespace format::detail

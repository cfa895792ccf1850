// SPDX-License-Identifier: MIT
// Writing a run of cells thirty-two at a time with AVX-512 (F, BW and VBMI), each field's
// digits computed as the AVX2 variant computes them and put in place with byte permutes, for x86
// processors that have it: no build may assume it, so it is dispatched to at run time. A run's
// tail, shorter than a step, is read and written under masks.
#include <array>
#include <cstdint>

#include "cpu/avx512.hpp"
#include "format/digit_words.hpp"
#include "format/number_format.hpp"
#include "format/write_cells.hpp"

namespace format::detail {
namespace {

constexpr std::size_t kStep = 32;  // cells a step: two vectors of sixteen floats
// A cell's five digits and space are the three 16-bit words that format_step() computes.
static_assert(kCellBytes == 6);
constexpr std::size_t kVectorBytes = 64;
constexpr std::size_t kStepBytes = kStep * kCellBytes;  // three vectors of output
constexpr std::size_t kPieces = kStepBytes / kVectorBytes;

// A field's six bytes are three 16-bit words, each computed for all the step's cells in a
// vector of its own: [d0 d1], [d2 d3] and [d4 ' ']. Byte b of the output's piece p is byte
// `byte` of the word vector `word` at cell `cell`.
struct Source {
  std::size_t word;
  std::size_t byte;
};
constexpr Source source_of(std::size_t piece, std::size_t b) {
  std::size_t at = piece * kVectorBytes + b;
  std::size_t cell = at / kCellBytes;
  std::size_t in_cell = at % kCellBytes;
  return {in_cell / 2, 2 * cell + in_cell % 2};
}

// The indices of each piece's two permutes: the first takes the bytes of the first two word
// vectors (the second's numbered from 64 on), the second those of the third, under the mask of
// the bytes that come from it.
using Indices = std::array<std::uint8_t, kVectorBytes>;
constexpr Indices first_two_indices(std::size_t piece) {
  Indices indices{};
  for (std::size_t b = 0; b < kVectorBytes; ++b) {
    Source source = source_of(piece, b);
    indices[b] = static_cast<std::uint8_t>(source.word == 1   ? kVectorBytes + source.byte
                                           : source.word == 0 ? source.byte
                                                              : 0);
  }
  return indices;
}
constexpr Indices third_indices(std::size_t piece) {
  Indices indices{};
  for (std::size_t b = 0; b < kVectorBytes; ++b) {
    Source source = source_of(piece, b);
    indices[b] = static_cast<std::uint8_t>(source.word == 2 ? source.byte : 0);
  }
  return indices;
}
constexpr std::uint64_t third_mask(std::size_t piece) {
  std::uint64_t mask = 0;
  for (std::size_t b = 0; b < kVectorBytes; ++b) {
    if (source_of(piece, b).word == 2) mask |= std::uint64_t{1} << b;
  }
  return mask;
}
// The low 16 bits of each 32-bit lane of two vectors, in order: bytes 4i and 4i + 1 of the
// pair, the second vector's numbered from 64 on.
constexpr Indices low_words_indices() {
  Indices indices{};
  for (std::size_t b = 0; b < kVectorBytes; ++b) {
    indices[b] = static_cast<std::uint8_t>(b / 2 * 4 + b % 2);
  }
  return indices;
}

constexpr std::array<Indices, kPieces> kFirstTwo = {first_two_indices(0), first_two_indices(1),
                                                    first_two_indices(2)};
constexpr std::array<Indices, kPieces> kThird = {third_indices(0), third_indices(1),
                                                 third_indices(2)};
constexpr std::array<std::uint64_t, kPieces> kThirdMask = {third_mask(0), third_mask(1),
                                                           third_mask(2)};
constexpr Indices kLowWords = low_words_indices();

// `vector` as it is, but hidden from the compiler, which would otherwise build each constant
// again inside the loop rather than keep it in a register, and turn some multiplications into
// longer runs of shifts and adds.
MATRIX_REPORT_AVX512_INLINE __m512i opaque(__m512i vector) {
  asm("" : "+v"(vector));
  return vector;
}
MATRIX_REPORT_AVX512_INLINE __mmask64 opaque(__mmask64 mask) {
  asm("" : "+k"(mask));
  return mask;
}

MATRIX_REPORT_AVX512_INLINE __m512i load_indices(const Indices& indices) {
  return opaque(_mm512_loadu_si512(indices.data()));
}

MATRIX_REPORT_AVX512_INLINE __m512i words_of(unsigned value) {
  return opaque(_mm512_set1_epi16(static_cast<short>(value)));
}

// The constants of a step, made once a run.
struct Constants {
  __m512i by_ten, by_hundred, by_thousand, by_ten_thousand, pair_fold, ten;
  __m512i spaces, low_digit, high_digit, last_digit_and_space, past_table;
  __m512i low_words;
  __m512i first_two[kPieces], third[kPieces];
  __mmask64 third_mask[kPieces];
};

MATRIX_REPORT_AVX512_INLINE Constants make_constants() {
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
          opaque(_mm512_set1_epi32(~0x7FFF)),
          load_indices(kLowWords),
          {load_indices(kFirstTwo[0]), load_indices(kFirstTwo[1]), load_indices(kFirstTwo[2])},
          {load_indices(kThird[0]), load_indices(kThird[1]), load_indices(kThird[2])},
          {opaque(kThirdMask[0]), opaque(kThirdMask[1]), opaque(kThirdMask[2])}};
}

// C | (A ^ B), as a ternary logic function of three vectors A, B and C.
constexpr int kOrWithDifference = 0xBE;

// True where any of the step's two vectors of cells holds one that is not a table's whole
// number: a float whose trip to an integer and back gives other bits (-0, NaN, fractions and
// values too large for an integer), or whose integer lies outside 0 ... 32767. The integers go
// to `low_wholes` and `high_wholes`.
MATRIX_REPORT_AVX512_INLINE bool any_outside_table(const Constants& k, __m512 low, __m512 high,
                                                   __m512i& low_wholes, __m512i& high_wholes) {
  low_wholes = _mm512_cvttps_epi32(low);
  high_wholes = _mm512_cvttps_epi32(high);
  __m512i outside = _mm512_and_si512(_mm512_or_si512(low_wholes, high_wholes), k.past_table);
  outside = _mm512_ternarylogic_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(low_wholes)),
                                      _mm512_castps_si512(low), outside, kOrWithDifference);
  outside = _mm512_ternarylogic_epi32(_mm512_castps_si512(_mm512_cvtepi32_ps(high_wholes)),
                                      _mm512_castps_si512(high), outside, kOrWithDifference);
  return _mm512_test_epi32_mask(outside, outside) != 0;
}

// The first `count` of sixteen lanes, as a mask.
MATRIX_REPORT_AVX512_INLINE __mmask16 first_lanes(std::size_t count) {
  return static_cast<__mmask16>(count >= 16 ? 0xFFFF : (1u << count) - 1);
}

// The first `count` of a vector's 64 bytes, as a mask.
MATRIX_REPORT_AVX512_INLINE __mmask64 first_bytes(std::size_t count) {
  return count >= kVectorBytes ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

// Checks a step's cells for the table and writes their fields: all thirty-two of them, 192
// bytes in three whole stores, or where kWhole is false the first `count`, loaded and stored
// under masks so that nothing past them is read or written. Returns false, having written
// nothing, where one of them is not a table's whole number.
template <bool kWhole>
MATRIX_REPORT_AVX512_INLINE bool format_step(const Constants& k, const float* values,
                                             std::size_t count, char* out) {
  __m512 low = kWhole ? _mm512_loadu_ps(values) : _mm512_maskz_loadu_ps(first_lanes(count), values);
  __m512 high = kWhole       ? _mm512_loadu_ps(values + 16)
                : count > 16 ? _mm512_maskz_loadu_ps(first_lanes(count - 16), values + 16)
                             : _mm512_setzero_ps();
  __m512i low_wholes;
  __m512i high_wholes;
  if (any_outside_table(k, low, high, low_wholes, high_wholes)) return false;

  // The thirty-two values as 16-bit lanes, in order, their quotients by 10 ... 10000, and the
  // three words of each cell from them, as digit_words.hpp says.
  __m512i v = _mm512_permutex2var_epi8(low_wholes, k.low_words, high_wholes);
  __m512i q1 = _mm512_srli_epi16(_mm512_mulhi_epu16(v, k.by_ten), kByTen.shift);
  __m512i q2 = _mm512_srli_epi16(_mm512_mulhi_epu16(v, k.by_hundred), kByHundred.shift);
  __m512i q3 = _mm512_srli_epi16(_mm512_mulhi_epu16(v, k.by_thousand), kByThousand.shift);
  __m512i q4 = _mm512_srli_epi16(_mm512_mulhi_epu16(v, k.by_ten_thousand), kByTenThousand.shift);
  __m512i word0 = _mm512_add_epi16(
      _mm512_sub_epi16(_mm512_slli_epi16(q3, 8), _mm512_mullo_epi16(q4, k.pair_fold)), k.spaces);
  word0 = _mm512_mask_add_epi16(word0, _mm512_test_epi16_mask(q4, q4), word0, k.low_digit);
  word0 = _mm512_mask_add_epi16(word0, _mm512_test_epi16_mask(q3, q3), word0, k.high_digit);
  __m512i word1 = _mm512_add_epi16(
      _mm512_sub_epi16(
          _mm512_sub_epi16(_mm512_slli_epi16(q1, 8), _mm512_mullo_epi16(q2, k.pair_fold)),
          _mm512_mullo_epi16(q3, k.ten)),
      k.spaces);
  word1 = _mm512_mask_add_epi16(word1, _mm512_test_epi16_mask(q2, q2), word1, k.low_digit);
  word1 = _mm512_mask_add_epi16(word1, _mm512_test_epi16_mask(q1, q1), word1, k.high_digit);
  __m512i word2 =
      _mm512_add_epi16(_mm512_sub_epi16(v, _mm512_mullo_epi16(q1, k.ten)), k.last_digit_and_space);

  // Each 64-byte piece of the output takes its bytes from the first two word vectors with one
  // permute and those of the third with a second, masked one. A short step stops at the piece
  // its fields end in, so that no address past them is formed.
  std::size_t bytes = count * kCellBytes;
  for (std::size_t piece = 0; piece < kPieces; ++piece) {
    std::size_t before = piece * kVectorBytes;
    if (!kWhole && before >= bytes) break;
    __m512i first_two = _mm512_permutex2var_epi8(word0, k.first_two[piece], word1);
    __m512i whole =
        _mm512_mask_permutexvar_epi8(first_two, k.third_mask[piece], k.third[piece], word2);
    if constexpr (kWhole) {
      _mm512_storeu_si512(out + before, whole);
    } else {
      _mm512_mask_storeu_epi8(out + before, first_bytes(bytes - before), whole);
    }
  }
  return true;
}

}  // namespace

MATRIX_REPORT_AVX512 char* WriteCells::avx512(const float* values, std::size_t count,
                                              std::size_t readable, char* out) {
  const Constants constants = make_constants();
  std::size_t whole_steps = count / kStep;
  for (std::size_t step = 0; step < whole_steps; ++step) {
    for (std::size_t line = 0; line < kStep; line += kCellsALine) {
      fetch_ahead(values, step * kStep + line, readable);
    }
    if (!format_step<true>(constants, values + step * kStep, kStep, out + step * kStepBytes)) {
      return nullptr;
    }
  }
  std::size_t tail = count % kStep;
  if (tail > 0 && !format_step<false>(constants, values + whole_steps * kStep, tail,
                                      out + whole_steps * kStepBytes)) {
    return nullptr;
  }
  return out + count * kCellBytes;
}

}  // namespace format::detail

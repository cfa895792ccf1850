// SPDX-License-Identifier: MIT
// Drawing cells thirty-two at a time with AVX-512 (F, BW and VBMI), for x86 processors that have
// it: no build may assume it, so it is dispatched to at run time.
#include <algorithm>
#include <cstdint>

#include "cpu/avx512.hpp"
#include "matrix/fill_cells.hpp"
#include "matrix/generator.hpp"

namespace matrix::detail {
namespace {

constexpr std::size_t kVectorCells = 16;
constexpr std::size_t kLanes = 2 * kVectorCells;  // cells a step: two vectors
constexpr std::size_t kBoundary = 64;             // what a vector's aligned stores need

// Sixteen lanes of the generator: lane 0 at the next draw from `state`, each lane after it at the
// draw after that.
MATRIX_REPORT_AVX512_INLINE __m512i lanes_from(std::uint32_t state) {
  alignas(kBoundary) std::uint32_t states[kVectorCells] = {};
  for (std::uint32_t& lane : states) lane = state = generator::kOneStep.apply(state);
  return _mm512_load_si512(states);
}

// The first `count` lanes of sixteen, as a mask.
MATRIX_REPORT_AVX512_INLINE __mmask16 first_lanes(std::size_t count) {
  return static_cast<__mmask16>((1u << count) - 1);
}

// What each lane draws: bits 16 to 30 of its state.
MATRIX_REPORT_AVX512_INLINE __m512 cells_of(__m512i lanes) {
  return _mm512_cvtepi32_ps(
      _mm512_and_si512(_mm512_srli_epi32(lanes, 16), _mm512_set1_epi32(0x7FFF)));
}

// The extremes so far, lane by lane, with those of the `lanes` of `cells` merged in.
struct LaneExtremes {
  __m512 smallest, largest;
};
MATRIX_REPORT_AVX512_INLINE void merge_lanes(LaneExtremes& extremes, __mmask16 lanes,
                                             __m512 cells) {
  extremes.smallest = _mm512_mask_min_ps(extremes.smallest, lanes, extremes.smallest, cells);
  extremes.largest = _mm512_mask_max_ps(extremes.largest, lanes, extremes.largest, cells);
}

// Thirty-two lanes of the generator side by side, as two vectors of sixteen, each lane stepping
// thirty-two draws at a time, as the AVX2 variant's sixteen do, and stored as that variant stores
// them, from a 64-byte boundary. The cells before it, and the tail shorter than a step, are
// stored under masks through the cache, so that nothing outside the row is written.
template <StoreMode kStores>
MATRIX_REPORT_AVX512 Extremes fill_thirty_two_at_a_time(std::uint32_t& state, float* out,
                                                        std::size_t count) {
  constexpr generator::Step kJump = generator::steps(kLanes);
  const generator::Step drawn_all = generator::steps(count);
  LaneExtremes drawn{_mm512_set1_ps(generator::kMax + 1.0f), _mm512_set1_ps(-1.0f)};

  std::size_t past = reinterpret_cast<std::uintptr_t>(out) % kBoundary / sizeof(float);
  std::size_t head = past == 0 ? 0 : std::min(count, kVectorCells - past);
  std::uint32_t lane_state = state;
  if (head > 0) {
    __mmask16 lanes = first_lanes(head);
    __m512 cells = cells_of(lanes_from(lane_state));
    _mm512_mask_storeu_ps(out, lanes, cells);
    merge_lanes(drawn, lanes, cells);
    lane_state = generator::steps(head).apply(lane_state);
    out += head;
    count -= head;
  }

  __m512i low = lanes_from(lane_state);
  __m512i high = lanes_from(generator::steps(kVectorCells).apply(lane_state));
  const __m512i multiplier = _mm512_set1_epi32(static_cast<int>(kJump.multiplier));
  const __m512i increment = _mm512_set1_epi32(static_cast<int>(kJump.increment));
  for (std::size_t step = 0; step < count / kLanes; ++step, out += kLanes) {
    __m512 low_cells = cells_of(low);
    __m512 high_cells = cells_of(high);
    if constexpr (kStores == StoreMode::kNonTemporal) {
      _mm512_stream_ps(out, low_cells);
      _mm512_stream_ps(out + kVectorCells, high_cells);
    } else {
      _mm512_store_ps(out, low_cells);
      _mm512_store_ps(out + kVectorCells, high_cells);
    }
    drawn.smallest = _mm512_min_ps(drawn.smallest, _mm512_min_ps(low_cells, high_cells));
    drawn.largest = _mm512_max_ps(drawn.largest, _mm512_max_ps(low_cells, high_cells));
    low = _mm512_add_epi32(_mm512_mullo_epi32(low, multiplier), increment);
    high = _mm512_add_epi32(_mm512_mullo_epi32(high, multiplier), increment);
  }
  // Later loads of cells stored non-temporally see them without it; a fence orders them for
  // anyone else.
  if constexpr (kStores == StoreMode::kNonTemporal) _mm_sfence();

  std::size_t tail = count % kLanes;
  if (tail > 0) {
    __mmask16 low_lanes = first_lanes(std::min(tail, kVectorCells));
    __m512 low_cells = cells_of(low);
    _mm512_mask_store_ps(out, low_lanes, low_cells);
    merge_lanes(drawn, low_lanes, low_cells);
    // Only a tail that reaches them forms the second vector's address.
    if (tail > kVectorCells) {
      __mmask16 high_lanes = first_lanes(tail - kVectorCells);
      __m512 high_cells = cells_of(high);
      _mm512_mask_store_ps(out + kVectorCells, high_lanes, high_cells);
      merge_lanes(drawn, high_lanes, high_cells);
    }
  }
  state = drawn_all.apply(state);
  return {_mm512_reduce_min_ps(drawn.smallest), _mm512_reduce_max_ps(drawn.largest)};
}

}  // namespace

MATRIX_REPORT_AVX512 Extremes FillCells::avx512(std::uint32_t& state, float* out, std::size_t count,
                                                StoreMode stores) {
  return stores == StoreMode::kNonTemporal
             ? fill_thirty_two_at_a_time<StoreMode::kNonTemporal>(state, out, count)
             : fill_thirty_two_at_a_time<StoreMode::kCached>(state, out, count);
}

}  // namespace matrix::detail

// SPDX-License-Identifier: MIT
// Drawing cells sixteen at a time with AVX2, for x86 processors that have it: neither the
// package nor 32-bit builds may assume it, so it is dispatched to at run time. The ends of a
// row go the baseline variant's way.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>

#include "matrix/fill_cells.hpp"
#include "matrix/generator.hpp"

namespace matrix::detail {
namespace {

// The cells before `out`'s first 32-byte boundary, up to `count`.
std::size_t cells_before_boundary(const float* out, std::size_t count) {
  constexpr std::size_t kBoundary = 32;
  std::size_t past = reinterpret_cast<std::uintptr_t>(out) % kBoundary;
  return std::min(count, (kBoundary - past) % kBoundary / sizeof(float));
}

// Sixteen lanes of the generator side by side, as two vectors of eight whose multiplications
// overlap; each lane steps sixteen draws at a time, so that together they draw in the order
// that sixteen calls of next() would. The extremes are taken as the draws are made, as the
// baseline variant takes them. Non-temporal stores suit a large matrix, whose rows were zeroed
// long before they are drawn and are read again only when printed: fetching each line only to
// overwrite it costs memory traffic for nothing. For a smaller one, whose rows are still in
// the cache when printed, they cost more than they save. The stores need a 32-byte boundary,
// so the cells before it are drawn the baseline variant's way, as is the tail.
template <StoreMode kStores>
__attribute__((target("avx2"))) Extremes fill_sixteen_at_a_time(std::uint32_t& state, float* out,
                                                                std::size_t count) {
  constexpr std::size_t kLanes = 16;
  constexpr generator::Step kJump = generator::steps(kLanes);
  std::size_t head = cells_before_boundary(out, count);
  std::size_t steps = (count - head) / kLanes;
  if (steps == 0) return FillVariants::baseline()(state, out, count, kStores);
  Extremes drawn = FillVariants::baseline()(state, out, head, kStores);
  out += head;

  alignas(32) std::uint32_t first[kLanes];
  std::uint32_t lane_state = state;
  for (std::uint32_t& lane : first) lane = lane_state = generator::kOneStep.apply(lane_state);
  __m256i low = _mm256_load_si256(reinterpret_cast<const __m256i*>(first));
  __m256i high = _mm256_load_si256(reinterpret_cast<const __m256i*>(first + 8));
  const __m256i multiplier = _mm256_set1_epi32(static_cast<int>(kJump.multiplier));
  const __m256i increment = _mm256_set1_epi32(static_cast<int>(kJump.increment));
  const __m256i draw_bits = _mm256_set1_epi32(0x7FFF);
  __m256 smallest = _mm256_set1_ps(generator::kMax + 1.0f);
  __m256 largest = _mm256_set1_ps(-1.0f);
  for (std::size_t step = 0; step < steps; ++step, out += kLanes) {
    __m256 low_cells = _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(low, 16), draw_bits));
    __m256 high_cells =
        _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(high, 16), draw_bits));
    if constexpr (kStores == StoreMode::kNonTemporal) {
      _mm256_stream_ps(out, low_cells);
      _mm256_stream_ps(out + 8, high_cells);
    } else {
      _mm256_store_ps(out, low_cells);
      _mm256_store_ps(out + 8, high_cells);
    }
    smallest = _mm256_min_ps(smallest, _mm256_min_ps(low_cells, high_cells));
    largest = _mm256_max_ps(largest, _mm256_max_ps(low_cells, high_cells));
    low = _mm256_add_epi32(_mm256_mullo_epi32(low, multiplier), increment);
    high = _mm256_add_epi32(_mm256_mullo_epi32(high, multiplier), increment);
  }
  // Later loads of cells stored non-temporally see them without it; a fence orders them for
  // anyone else.
  if constexpr (kStores == StoreMode::kNonTemporal) _mm_sfence();
  alignas(32) float lane_smallest[8];
  alignas(32) float lane_largest[8];
  _mm256_store_ps(lane_smallest, smallest);
  _mm256_store_ps(lane_largest, largest);
  for (std::size_t k = 0; k < 8; ++k) drawn = merged(drawn, {lane_smallest[k], lane_largest[k]});
  state = generator::steps(steps * kLanes).apply(state);
  return merged(drawn, FillVariants::baseline()(state, out, (count - head) % kLanes, kStores));
}

}  // namespace

Extremes FillCells::avx2(std::uint32_t& state, float* out, std::size_t count, StoreMode stores) {
  return stores == StoreMode::kNonTemporal
             ? fill_sixteen_at_a_time<StoreMode::kNonTemporal>(state, out, count)
             : fill_sixteen_at_a_time<StoreMode::kCached>(state, out, count);
}

}  // namespace matrix::detail

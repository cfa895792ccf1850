// SPDX-License-Identifier: MIT
// The rule that chooses the pages of each frame, and the kernel's offer of huge pages as the
// text of its files says it.
#include "storage/huge_pages.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace storage {

// Chooses small or huge pages frame by frame from timings, and checks the kernel's text on huge
// pages. The caller asks next_pages(), faults and times the frame, then keeps what after_fault()
// returns for the next choice. A small frame must be recorded before any huge one, because
// after_fault() divides by small_frames; next_pages() ensures this by starting small.
PageSize next_pages(const FaultHistory& history) {
  if (history.small_frames == 0 || history.small_frames_owed > 0) return PageSize::kSmall;
  return PageSize::kHuge;
}

namespace {

constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();

// Dividing first detects overflow before it can wrap; the product then stays at kMost.
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > kMost / b ? kMost : a * b;
}

}  // namespace

FaultHistory after_fault(FaultHistory history, PageSize pages, std::uint64_t nanoseconds) {
  if (pages == PageSize::kSmall) {
    ++history.small_frames;
    history.small_nanoseconds += nanoseconds;
    // The first small frame is not owed, so the guard keeps the count from wrapping below 0.
    if (history.small_frames_owed > 0) --history.small_frames_owed;
    return history;
  }
  // Rounded up, and at least a nanosecond, so that a frame's small pages never seem free.
  std::uint64_t small = std::max<std::uint64_t>(
      1, (history.small_nanoseconds + history.small_frames - 1) / history.small_frames);
  if (nanoseconds <= small) {
    history.gain_nanoseconds =
        std::min(history.gain_nanoseconds + (small - nanoseconds), times(kMostGain, small));
    history.losses_in_a_row = 0;
    return history;
  }
  std::uint64_t loss = nanoseconds - small;
  // A covered loss leaves losses_in_a_row as it was: neither reset nor raised.
  if (loss <= history.gain_nanoseconds) {
    history.gain_nanoseconds -= loss;
    return history;
  }
  std::uint64_t uncovered = loss - history.gain_nanoseconds;
  history.gain_nanoseconds = 0;
  double frames_lost = static_cast<double>(uncovered) / static_cast<double>(small);
  // With a small mean of 100 ns and no gain, a huge page of 300 ns loses 2 frames and owes 2 * 1 *
  // 4 = 8; the next such loss in a row owes 32.
  double owed = kFirstStretch *
                std::pow(kStretchGrowth, static_cast<double>(history.losses_in_a_row)) *
                frames_lost * frames_lost;
  ++history.losses_in_a_row;
  // Past what a count can hold, every frame left is owed.
  constexpr auto kMostOwed = static_cast<double>(kMost);
  // Compared as doubles first, since converting one too large for the integer is undefined.
  history.small_frames_owed =
      owed >= kMostOwed ? kMost : static_cast<std::uint64_t>(std::ceil(owed));
  return history;
}

bool usable_huge_page_bytes(std::uint64_t bytes, std::uint64_t page_bytes) {
  constexpr std::uint64_t kLeastBytes = std::uint64_t{1} << 20;
  constexpr std::uint64_t kMostBytes = std::uint64_t{1} << 30;
  return std::has_single_bit(bytes) && bytes >= kLeastBytes && bytes <= kMostBytes &&
         bytes % page_bytes == 0;
}

std::optional<std::uint64_t> transparent_huge_page_bytes(std::string_view enabled,
                                                         std::string_view pmd_size,
                                                         std::uint64_t page_bytes) {
  std::size_t open = enabled.find('[');
  // A missing '[' makes this search start at npos, which finds nothing either.
  std::size_t close = enabled.find(']', open);
  if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
  std::string_view mode = enabled.substr(open + 1, close - open - 1);
  if (mode != "always" && mode != "madvise") return std::nullopt;
  while (!pmd_size.empty() && (pmd_size.back() == '\n' || pmd_size.back() == ' ')) {
    pmd_size.remove_suffix(1);
  }
  std::uint64_t bytes = 0;
  auto [end, error] = std::from_chars(pmd_size.data(), pmd_size.data() + pmd_size.size(), bytes);
  // Parsing stops at the first non-digit, so the end must be checked to refuse trailing text.
  if (error != std::errc() || end != pmd_size.data() + pmd_size.size() ||
      !usable_huge_page_bytes(bytes, page_bytes)) {
    return std::nullopt;
  }
  return bytes;
}

}  // namespace storage

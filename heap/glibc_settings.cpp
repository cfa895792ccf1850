// SPDX-License-Identifier: MIT
// The user's settings of glibc's malloc, as its environment gives them.
#include "heap/glibc_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

namespace heap {
namespace {

// Turns the process's environment into one GlibcSettings, which the block estimates and the
// storage setup both read. glibc_settings() parses once and keeps the result;
// parse_glibc_settings() walks the tunables first, then the aliases, and merges both into the same
// fields. A value that number() cannot read leaves its field as it was, though the setting still
// counts in `any`.
constexpr std::string_view kMallocTunable = "glibc.malloc.";

// The variables glibc reads as aliases of its malloc tunables.
constexpr const char* kAliases[] = {
    "MALLOC_ARENA_MAX",       "MALLOC_ARENA_TEST", "MALLOC_CHECK_",   "MALLOC_MMAP_MAX_",
    "MALLOC_MMAP_THRESHOLD_", "MALLOC_PERTURB_",   "MALLOC_TOP_PAD_", "MALLOC_TRIM_THRESHOLD_",
};

// A number as glibc reads one: decimal, or hexadecimal after 0x; nothing where it is neither.
std::optional<std::uint64_t> number(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // from_chars stops at the first character it cannot use, so the end check refuses trailing text:
  // "64k" gives nothing rather than 64, while "0x20000" gives 131072. A value past 64 bits gives
  // nothing too.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

void take_lower(std::optional<std::uint64_t>& kept, std::optional<std::uint64_t> value) {
  if (value) kept = kept ? std::min(*kept, *value) : *value;
}

void take_higher(std::optional<std::uint64_t>& kept, std::optional<std::uint64_t> value) {
  if (value) kept = kept ? std::max(*kept, *value) : *value;
}

// One "glibc.malloc.NAME=VALUE" of GLIBC_TUNABLES, its prefix already taken off.
void take_tunable(std::string_view tunable, GlibcSettings& settings) {
  std::size_t equals = tunable.find('=');
  if (equals == std::string_view::npos) return;
  std::string_view name = tunable.substr(0, equals);
  std::optional<std::uint64_t> value = number(tunable.substr(equals + 1));
  if (name == "mmap_threshold") take_lower(settings.mmap_threshold, value);
  if (name == "top_pad") take_higher(settings.top_pad, value);
  // Not merged like the other two: the last readable value wins.
  if (name == "hugetlb" && value) settings.hugetlb = *value;
}

}  // namespace

GlibcSettings parse_glibc_settings(const std::function<const char*(const char*)>& variable) {
  GlibcSettings settings;
  if (const char* tunables = variable("GLIBC_TUNABLES")) {
    std::string_view rest(tunables);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      std::string_view tunable = rest.substr(0, colon);
      if (tunable.starts_with(kMallocTunable)) {
        // Set before the entry is parsed, so even an unknown name or a malformed value makes
        // prepare_for_storage() leave the allocator alone.
        settings.any = true;
        take_tunable(tunable.substr(kMallocTunable.size()), settings);
      }
      // With no colon left, the entry above was the whole rest, and the empty view ends the loop.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  for (const char* alias : kAliases) {
    // Presence alone counts, even with an empty value.
    if (variable(alias) != nullptr) settings.any = true;
  }
  if (const char* threshold = variable("MALLOC_MMAP_THRESHOLD_")) {
    take_lower(settings.mmap_threshold, number(threshold));
  }
  if (const char* pad = variable("MALLOC_TOP_PAD_")) take_higher(settings.top_pad, number(pad));
  return settings;
}

const GlibcSettings& glibc_settings() {
  static const GlibcSettings settings =
      parse_glibc_settings([](const char* name) { return std::getenv(name); });
  return settings;
}

}  // namespace heap

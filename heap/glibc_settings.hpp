// SPDX-License-Identifier: MIT
// The settings a user may give glibc's malloc through the environment: tunables in
// GLIBC_TUNABLES ("glibc.malloc.NAME=VALUE", colon-separated) and the older MALLOC_*
// variables that glibc reads as their aliases.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace heap {

struct GlibcSettings {
  // True where the user set any of malloc's settings, whatever it was.
  bool any = false;
  // The settings the heap's estimates depend on, where the user set them. Where a value is
  // given both ways, the one that costs the more memory: the lower threshold, the larger pad.
  std::optional<std::uint64_t> mmap_threshold;
  std::optional<std::uint64_t> top_pad;
  // 1 where the heap's growth is aligned to transparent huge pages, 2 where blocks are mapped
  // in huge pages of the kernel's pool; 0 by default.
  std::uint64_t hugetlb = 0;
};

// Reads the settings from an environment that `variable` looks names up in (nullptr for a
// name that is not set).
GlibcSettings parse_glibc_settings(const std::function<const char*(const char*)>& variable);

// The settings of this process's environment, read at the first call.
const GlibcSettings& glibc_settings();

}  // namespace heap

// SPDX-License-Identifier: MIT
// Choosing among the kernels that a build has for one piece of work, by what the processor
// running the program can do.
#pragma once

#include <span>

namespace cpu {

// The kernel of the last of `variants` that the processor has: they come narrowest first,
// and the first runs on every processor the build targets.
template <typename Variant>
auto widest_kernel(std::span<const Variant> variants) {
  auto widest = variants.front().kernel;
  for (const Variant& variant : variants) {
    if (variant.runs_here) widest = variant.kernel;
  }
  return widest;
}

}  // namespace cpu

// SPDX-License-Identifier: MIT
// Choosing among the kernels that a build has for one piece of work, by what the processor
// running the program can do.
#pragma once

#include <span>

namespace cpu {

// One way of doing the work, and whether the processor running the program has the
// instructions it needs.
template <typename Kernel>
struct Variant {
  const char* name;
  bool runs_here;
  Kernel kernel;
};

// The kernel of the last of `variants` that the processor has: they come narrowest first,
// and the first runs on every processor the build targets.
template <typename Kernel>
Kernel widest_kernel(std::span<const Variant<Kernel>> variants) {
  Kernel widest = variants.front().kernel;
  for (const Variant<Kernel>& variant : variants) {
    if (variant.runs_here) widest = variant.kernel;
  }
  return widest;
}

}  // namespace cpu

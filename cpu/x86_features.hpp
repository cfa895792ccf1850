// SPDX-License-Identifier: MIT
// What the x86 processor running the program can do beyond the build's baseline, asked once by
// each set of kernels that is chosen at run time.
#pragma once

namespace cpu {

// True where the processor has AVX2 and the system saves its registers.
inline bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace cpu

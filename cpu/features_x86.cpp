// SPDX-License-Identifier: MIT
// The x86 processor's features, as the compiler's run-time check reads them: it counts a
// feature only where the system also saves the registers it needs (XGETBV), the 512-bit and
// mask registers for AVX-512.
#include "cpu/features.hpp"

namespace cpu {

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

bool has_avx512() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") != 0 && __builtin_cpu_supports("avx512bw") != 0 &&
         __builtin_cpu_supports("avx512vbmi") != 0;
}

}  // namespace cpu

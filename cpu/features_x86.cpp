// SPDX-License-Identifier: MIT
// The x86 processor's features, as the compiler's run-time check reads them.
#include "cpu/features.hpp"

namespace cpu {

bool has_avx2() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}

}  // namespace cpu

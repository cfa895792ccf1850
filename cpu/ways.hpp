// SPDX-License-Identifier: MIT
// The ways this build runs its kernels, as CMake chose them (MATRIX_REPORT_KERNEL_WAYS): its
// own way, "plain" code or the target's "vector" code, which runs on every processor the build
// targets; and on x86 "avx2" beside it, which the processor running the program may lack.
#pragma once

namespace cpu {

inline constexpr const char* kOwnWay = MATRIX_REPORT_OWN_WAY;
inline constexpr bool kHasAvx2Way = MATRIX_REPORT_AVX2_WAY;

}  // namespace cpu

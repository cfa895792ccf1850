// SPDX-License-Identifier: MIT
// What the x86 processor running the program can do beyond the instructions that the build
// targets, for the kernels chosen at run time. Defined in features_x86.cpp, which only builds
// that have the AVX2 variant compile; elsewhere nothing calls it.
#pragma once

namespace cpu {

// True where the processor has AVX2 and the system saves its registers.
bool has_avx2();
// True where the processor has AVX-512's foundation (F), byte and word (BW) and byte permute
// (VBMI) instructions, and the system saves all their registers, the mask and 512-bit ones
// included.
bool has_avx512();

}  // namespace cpu

// SPDX-License-Identifier: MIT
// Whether the address sanitizer is on, under GCC or clang: it reserves far more address space
// than a memory limit in a test allows.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MATRIX_REPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATRIX_REPORT_ASAN 1
#endif
#endif

namespace program {

#ifdef MATRIX_REPORT_ASAN
inline constexpr bool kAddressSanitizer = true;
#else
inline constexpr bool kAddressSanitizer = false;
#endif

}  // namespace program

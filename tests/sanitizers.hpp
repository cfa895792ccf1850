// SPDX-License-Identifier: MIT
// MATRIX_REPORT_ASAN is defined where the address sanitizer is on, under GCC or clang: it
// reserves far more address space than a memory limit in a test allows, and replaces glibc's
// allocator.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MATRIX_REPORT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MATRIX_REPORT_ASAN 1
#endif
#endif

# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix; Wine runs the
# tests.
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Wine's loader, which tests/wine.sh runs in the tests' Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)

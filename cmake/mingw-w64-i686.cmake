# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit Windows with Debian's g++-mingw-w64-i686-posix; 32-bit Wine
# (wine32:i386) runs the tests.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Wine's loader, which tests/wine.sh runs in the tests' Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine)

# SPDX-License-Identifier: MIT
# Cross-compiles for 64-bit Windows with Debian's g++-mingw-w64-x86-64-posix; Wine runs the
# tests.
set(MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
# Wine's "fixme" notes on standard error are not the program's.
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all /usr/lib/wine/wine64)

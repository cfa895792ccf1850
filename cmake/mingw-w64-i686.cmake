# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit Windows with Debian's g++-mingw-w64-i686-posix. Debian's Wine here
# runs 64-bit programs only, so nothing runs what this builds.
set(MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)

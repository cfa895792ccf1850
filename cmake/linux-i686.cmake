# SPDX-License-Identifier: MIT
# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu. An x86-64 kernel runs
# the tests itself: a static build's as they are, a dynamic one's given the i386 C++ library
# (libstdc++6:i386).
set(LINUX_TRIPLE i686-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)

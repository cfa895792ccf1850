# SPDX-License-Identifier: MIT
# Cross-compiles for big-endian 64-bit IBM Z Linux with Debian's g++-s390x-linux-gnu; qemu-user
# runs the tests, with the target's own C and C++ libraries.
set(LINUX_TRIPLE s390x-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/qemu-s390x -L /usr/${LINUX_TRIPLE})

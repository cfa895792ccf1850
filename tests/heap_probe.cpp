// SPDX-License-Identifier: MIT
// Builds one ROWS x COLS matrix and prints how many bytes glibc's heap handed out for it:
// chunks in its arenas and blocks mapped on their own, by its own count. Run it with
// glibc's per-thread cache of freed blocks turned off, which that count takes as in use.
#include <malloc.h>

#include <cstdio>
#include <cstdlib>

#include "matrix/matrix.hpp"

namespace {

std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return EXIT_FAILURE;
  std::size_t before = heap_in_use();
  matrix::Matrix m(std::atoi(argv[1]), std::atoi(argv[2]));
  std::printf("%zu\n", heap_in_use() - before);
  return EXIT_SUCCESS;
}

// SPDX-License-Identifier: MIT
// Builds one ROWS x COLS matrix and prints how many bytes glibc's heap handed out for it
// (chunks in its arenas and blocks mapped on their own, by its own count), then the program's
// estimate of them. Run it with glibc's per-thread cache of freed blocks turned off, which
// that count takes as in use.
#include <malloc.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "matrix/matrix.hpp"

namespace {

std::size_t heap_in_use() {
  struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

}  // namespace

int main(int argc, char** argv) {
  int dimensions[2] = {};
  for (int i = 0; i < 2 && i + 1 < argc; ++i) {
    std::string_view text(argv[i + 1]);
    if (std::from_chars(text.data(), text.data() + text.size(), dimensions[i]).ec != std::errc()) {
      return EXIT_FAILURE;
    }
  }
  if (argc != 3) return EXIT_FAILURE;
  auto [rows, cols] = dimensions;
  std::size_t before = heap_in_use();
  matrix::Matrix m(rows, cols);
  std::printf("%zu %llu\n", heap_in_use() - before,
              static_cast<unsigned long long>(matrix::Matrix::storage_bytes(rows, cols)));
  return EXIT_SUCCESS;
}

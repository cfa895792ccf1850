// SPDX-License-Identifier: MIT
// Builds one matrix in this process, as the program does, and prints how much of its storage
// the kernel backed with huge pages and how long the building took: what the machine gives,
// which depends on its free memory and its host, and so is measured here and asserted by no
// test.
//
//   matrix-report-huge-pages [ROWS COLS]     5000 x 5000 where none are given
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "machine/machine.hpp"
#include "matrix/matrix.hpp"

namespace {

// The anonymous memory of this process that huge pages back, in bytes, from its smaps_rollup;
// 0 where Linux does not say.
std::uint64_t huge_page_bytes_held() {
  std::ifstream rollup("/proc/self/smaps_rollup");
  for (std::string line; std::getline(rollup, line);) {
    if (line.rfind("AnonHugePages:", 0) == 0) {
      return std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 10) * 1024;
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int rows = argc == 3 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 5000;
  int cols = argc == 3 ? static_cast<int>(std::strtol(argv[2], nullptr, 10)) : 5000;
  constexpr double kMiB = 1024.0 * 1024.0;
  auto start = std::chrono::steady_clock::now();
  matrix::Matrix matrix(rows, cols);
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  auto storage =
      static_cast<double>(matrix::Matrix::storage_bytes(rows, cols, machine::process_machine()));
  auto huge = static_cast<double>(huge_page_bytes_held());
  std::printf("%d x %d: storage %.1f MiB, %.1f MiB of it in huge pages (%.0f%%), built in %.4f s\n",
              rows, cols, storage / kMiB, huge / kMiB, 100 * huge / storage, took.count());
  return EXIT_SUCCESS;
}

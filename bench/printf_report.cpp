// SPDX-License-Identifier: MIT
// The report printed the straightforward way, kept as the benchmark's yardstick: stream
// prompts, a vector of rows, one printf per formatted piece. For the replies the benchmark
// gives it, it prints exactly the bytes of matrix-report.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <vector>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main() {
#ifdef _WIN32
  // The line ends are written out in full, so the runtime must not add a CR of its own.
  (void)_setmode(_fileno(stdout), _O_BINARY);
#endif
  int rows = 0;
  int cols = 0;
  std::cout << "\r\nRow ?:";
  std::cin >> rows;
  std::cout << "\r\nCol ?:";
  std::cin >> cols;
  std::cout.flush();

  std::uint32_t state = 1;
  std::vector<std::vector<float>> cells(static_cast<std::size_t>(rows),
                                        std::vector<float>(static_cast<std::size_t>(cols)));
  std::vector<float> row_min(static_cast<std::size_t>(rows));
  std::vector<float> row_max(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < cols; ++c) {
      state = state * 214013u + 2531011u;
      cells[r][c] = static_cast<float>((state >> 16) & 0x7FFFu);
    }
    row_min[r] = row_max[r] = cells[r][0];
    for (int c = 1; c < cols; ++c) {
      if (cells[r][c] < row_min[r]) row_min[r] = cells[r][c];
      if (cells[r][c] > row_max[r]) row_max[r] = cells[r][c];
    }
  }

  // Every value is whole, so printf's rounding never comes into play.
  std::printf("\r\n Matrix \r\n");
  for (int r = 0; r < rows; ++r) {
    std::printf("Row:%i>", r);
    for (int c = 0; c < cols; ++c) std::printf("%5.0f ", static_cast<double>(cells[r][c]));
    std::printf(" Max: %5.0f Min: %5.0f Min-Max = %5.0f \r\n", static_cast<double>(row_max[r]),
                static_cast<double>(row_min[r]),
                static_cast<double>(row_max[r]) - static_cast<double>(row_min[r]));
  }
  return 0;
}

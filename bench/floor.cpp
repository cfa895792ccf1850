// SPDX-License-Identifier: MIT
// The floor of a run: moves the bytes that matrix-report moves and computes nothing. It maps
// the matrix's storage, writes and reads every byte of it, and writes as many bytes as the
// program prints, from one block that stays in the cache. Its time is what the memory and the
// output cost alone; its bytes are as many as the report's, not the same.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <span>
#include <string_view>

#include "console/io.hpp"
#include "console/text_input.hpp"
#include "console/text_output.hpp"
#include "matrix/matrix.hpp"
#include "storage/mapping.hpp"
#include "tests/expected_report.hpp"

namespace {

int fail(const char* what) {
  (void)std::fprintf(stderr, "floor: %s\n", what);
  return EXIT_FAILURE;
}

// What the fill and the print do to the storage: every byte written, then every byte read.
// The sum goes to a volatile so that the reads are not left out.
void write_and_read(std::span<std::uint64_t> words) {
  std::memset(words.data(), 1, words.size_bytes());
  volatile std::uint64_t sum = std::accumulate(words.begin(), words.end(), std::uint64_t{0});
  (void)sum;
}

// The storage as one mapping, marked for huge pages where the kernel offers them: what the
// program has when every huge page comes fast. False where it cannot be had.
bool touch_storage(std::uint64_t storage_bytes) {
  if (storage_bytes > SIZE_MAX) return false;
  auto bytes = static_cast<std::size_t>(storage_bytes);
  auto frame = static_cast<std::size_t>(storage::huge_page_bytes());
  bool huge = frame > 0 && bytes >= frame;
  void* start = storage::map_memory(bytes, huge ? frame : storage::mapping_step());
  if (start == nullptr) return false;
  if (huge) storage::ask_for_pages(start, bytes, storage::PageSize::kHuge);
  write_and_read({static_cast<std::uint64_t*>(start), bytes / sizeof(std::uint64_t)});
  storage::unmap_memory(start, bytes);
  return true;
}

// Writes `count` bytes of report-like text to standard output, one block written again and
// again. The program's writer chooses the blocks, as it would for the report: a share of what
// a pipe holds once it has asked the pipe to hold more, a whole block elsewhere.
bool write_output(std::uint64_t count) {
  static char block[console::TextOutput::kBlockBytes];
  std::string_view rows = expected::kTwoByThree;
  for (std::size_t at = 0; at < sizeof block; at += rows.size()) {
    rows.copy(block + at, std::min(rows.size(), sizeof block - at));
  }
  console::TextOutput writer(console::kStandardOutput);
  writer.expect(count);
  std::uint64_t block_bytes = writer.block_bytes();
  for (std::uint64_t left = count; left > 0;) {
    auto part = static_cast<std::size_t>(std::min(left, block_bytes));
    if (console::write_all(console::kStandardOutput, block, part).error != 0) return false;
    left -= part;
  }
  return true;
}

}  // namespace

int main() {
  console::prepare_standard_streams();
  console::TextInput in(console::kStandardInput);
  int rows = 0;
  int cols = 0;
  if (!in.read_int(rows) || !in.read_int(cols) || rows < 1 || cols < 1) {
    return fail("wants two replies of 1 or more");
  }
  if (!touch_storage(matrix::Matrix::storage_bytes(rows, cols))) return fail("not enough memory");
  if (!write_output(expected::output_bytes(static_cast<std::uint64_t>(rows),
                                           static_cast<std::uint64_t>(cols)))) {
    return fail("cannot write standard output");
  }
  return EXIT_SUCCESS;
}

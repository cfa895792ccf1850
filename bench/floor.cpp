// SPDX-License-Identifier: MIT
// The floor of a run: moves the bytes that matrix-report moves and computes nothing. It maps
// the matrix's storage as the program does, writes every byte of it and reads every byte back,
// and writes as many bytes as the program prints, from one block that stays in the cache, in
// the blocks the program would send. Its time is what the memory and the output cost alone;
// its bytes are as many as the report's, not the same.
//
//   matrix-report-floor                the matrix's storage from the program's own arena, so
//                                      that it gets the pages the program would
//   matrix-report-floor --huge-pages   the floor where huge pages come fast: the cells in one
//                                      mapping marked for huge pages, every frame faulted in
//                                      one whatever it costs, zeroed, written once more with
//                                      streaming stores, as the fill writes a large matrix,
//                                      and read once
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <numeric>
#include <string_view>

#include "console/destination.hpp"
#include "console/io.hpp"
#include "console/text_input.hpp"
#include "machine/machine.hpp"
#include "matrix/matrix.hpp"
#include "report/report.hpp"
#include "storage/arena.hpp"
#include "storage/mapping.hpp"

namespace {

// The prompts as they leave, each line feed as CR LF.
constexpr std::string_view kPrompts = "\r\nRow ?:\r\nCol ?:";

int fail(const char* what) {
  (void)std::fprintf(stderr, "floor: %s\n", what);
  return EXIT_FAILURE;
}

// What the fill and the print do to the storage: its arrays taken as the matrix takes them,
// with the pages the program's own storage takes, each row written whole, then each read back.
// The sum goes to a volatile so that the reads are not left out.
void write_and_read_storage(int rows, int cols) {
  auto row_bytes = static_cast<std::size_t>(cols) * sizeof(float);
  auto row_count = static_cast<std::size_t>(rows);
  using matrix::Matrix;
  storage::Arena arena(Matrix::storage_arrays(rows, cols), machine::process_machine().pages);
  std::memset(arena.array(Matrix::kRowMins, 0), 1, row_count * sizeof(float));
  std::memset(arena.array(Matrix::kRowMaxes, 0), 1, row_count * sizeof(float));
  auto* table = arena.array<unsigned char*>(Matrix::kRowTable, 0);
  for (std::size_t r = 0; r < row_count; ++r) {
    table[r] = arena.array<unsigned char>(Matrix::kRows, r);
    std::memset(table[r], 1, row_bytes);
  }
  std::uint64_t sum = 0;
  for (std::size_t r = 0; r < row_count; ++r) {
    sum = std::accumulate(table[r], table[r] + row_bytes, sum);
  }
  volatile std::uint64_t kept = sum;
  (void)kept;
}

// Writes `bytes` of `start`, a multiple of 16 from a 16-byte boundary, past the cache where
// the target has streaming stores.
void stream_bytes(char* start, std::size_t bytes) {
#if defined(__SSE2__)
  const __m128i ones = _mm_set1_epi8(1);
  for (std::size_t at = 0; at < bytes; at += sizeof ones) {
    _mm_stream_si128(reinterpret_cast<__m128i*>(start + at), ones);
  }
  _mm_sfence();
#else
  std::memset(start, 1, bytes);
#endif
}

// The cells alone, in huge pages wherever the kernel gives them: mapped from a huge page's
// boundary and marked before the first touch, zeroed, written again past the cache and read
// back once. The sum goes to a volatile so that the reads are not left out.
void write_and_read_huge_pages(int rows, int cols) {
  const storage::Pages& pages = machine::process_machine().pages;
  std::uint64_t step = std::max(pages.huge_page_bytes, pages.mapping_step);
  std::uint64_t cell_bytes =
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(cols) * sizeof(float);
  std::uint64_t bytes = (cell_bytes + step - 1) / step * step;
  if (bytes > SIZE_MAX) throw std::bad_alloc();
  auto size = static_cast<std::size_t>(bytes);
  auto* cells = static_cast<char*>(storage::map_memory(size, static_cast<std::size_t>(step)));
  if (cells == nullptr) throw std::bad_alloc();
  storage::ask_for_pages(cells, size, storage::PageSize::kHuge);
  std::memset(cells, 0, size);
  stream_bytes(cells, size);
  const auto* words = reinterpret_cast<const std::uint64_t*>(cells);
  volatile std::uint64_t kept =
      std::accumulate(words, words + size / sizeof *words, std::uint64_t{0});
  (void)kept;
  storage::unmap_memory(cells, size);
}

// Writes `count` bytes of report-like text to standard output, one block written again and
// again, in the blocks the program would send: to a pipe, a share of what it holds once asked
// to hold more.
bool write_output(std::uint64_t count) {
  static char block[console::TextOutput::kMaxBlockBytes];
  constexpr std::string_view kRow =
      "Row:0>   41 18467  6334  Max: 18467 Min:    41 Min-Max = 18426 \r\n";
  for (std::size_t at = 0; at < sizeof block; at += kRow.size()) {
    kRow.copy(block + at, std::min(kRow.size(), sizeof block - at));
  }
  std::uint64_t block_bytes = console::ready_for_report(console::kStandardOutput, count);
  for (std::uint64_t left = count; left > 0;) {
    auto part = static_cast<std::size_t>(std::min(left, block_bytes));
    if (console::write_all(console::kStandardOutput, block, part).error != 0) return false;
    left -= part;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool huge_pages = argc == 2 && std::string_view(argv[1]) == "--huge-pages";
  if (argc > 2 || (argc == 2 && !huge_pages)) {
    return fail("usage: matrix-report-floor [--huge-pages]");
  }
  console::prepare_standard_streams();
  console::TextInput in(console::kStandardInput);
  int rows = 0;
  int cols = 0;
  if (!in.read_int(rows) || !in.read_int(cols) || rows < 1 || cols < 1) {
    return fail("wants two replies of 1 or more");
  }
  try {
    if (huge_pages) {
      write_and_read_huge_pages(rows, cols);
    } else {
      write_and_read_storage(rows, cols);
    }
  } catch (const std::bad_alloc&) {
    return fail("not enough memory");
  }
  if (!write_output(kPrompts.size() + report::filled_report_bytes(rows, cols))) {
    return fail("cannot write standard output");
  }
  return EXIT_SUCCESS;
}

// SPDX-License-Identifier: MIT
// Microbenchmarks of the report's hot paths: the fill, the row extremes, one row's
// formatting, the output path, and the whole report of a matrix in the cache and of one in
// memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "console/text_output.hpp"
#include "format/lookup_table.hpp"
#include "format/number_format.hpp"
#include "format/write_cells.hpp"
#include "matrix/fill_cells.hpp"
#include "matrix/matrix.hpp"
#include "matrix/random_source.hpp"

namespace {

// Every benchmark here sets up its inputs and buffers before the timed loop and works on kCols
// cells or pieces per iteration, so the item rates can be compared with one another. The two
// variant benchmarks take an index into a variant table as their argument; registration walks the
// same table and adds the indexes to run.
constexpr int kCols = 10000;

// Owns the descriptor. Declare it before the TextOutput that uses it, so that it is destroyed, and
// the descriptor closed, after the writer.
class DevNull {
 public:
  DevNull() : fd_(open("/dev/null", O_WRONLY)) {}
  ~DevNull() { close(fd_); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

void BM_Fill(benchmark::State& state) {
  matrix::RandomSource source;
  std::vector<float> row(kCols);
  for (auto _ : state) {
    source.fill(row.data(), row.size());
    // Makes the row count as used, so the compiler cannot drop the fill.
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_Fill);

void BM_FillAndExtremes(benchmark::State& state) {
  matrix::RandomSource source;
  // One row, so an iteration fills kCols cells, as in BM_Fill.
  matrix::Matrix m(1, kCols);
  for (auto _ : state) {
    m.fill_random(source);
    benchmark::DoNotOptimize(m.get(0, 0));
  }
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_FillAndExtremes);

void BM_FormatRow(benchmark::State& state) {
  matrix::RandomSource source;
  std::vector<float> row(kCols);
  source.fill(row.data(), row.size());
  std::vector<char> line(std::size_t{kCols} * format::kMaxCellChars);
  for (auto _ : state) {
    benchmark::DoNotOptimize(format::format_cells(row.data(), row.size(), row.size(), line.data()));
  }
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_FormatRow);

// Runs `benchmark` once for each variant in `variants` that this processor has, the variant's
// place as its argument.
template <typename Variants>
void each_variant_here(benchmark::internal::Benchmark* benchmark, const Variants& variants) {
  // The index is kept, not a count of the variants that run: if only places 0 and 2 run here, the
  // arguments are 0 and 2.
  for (std::size_t place = 0; place < variants.size(); ++place) {
    if (variants[place].runs_here) benchmark->Arg(static_cast<std::int64_t>(place));
  }
}

// Each variant of drawing a row that this processor has.
void BM_FillVariant(benchmark::State& state) {
  const auto& variant =
      matrix::detail::FillVariants::all()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(variant.name);
  std::uint32_t generator_state = 1;
  std::vector<float> row(kCols);
  for (auto _ : state) {
    variant.kernel(generator_state, row.data(), row.size(), matrix::StoreMode::kCached);
    benchmark::DoNotOptimize(row.data());
  }
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_FillVariant)->Apply([](benchmark::internal::Benchmark* benchmark) {
  each_variant_here(benchmark, matrix::detail::FillVariants::all());
});

// Each variant of writing a row of cells that this processor has.
void BM_WriteCells(benchmark::State& state) {
  const auto& variant =
      format::detail::WriteCellsVariants::all()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(variant.name);
  matrix::RandomSource source;
  std::vector<float> row(kCols);
  source.fill(row.data(), row.size());
  std::vector<char> line(std::size_t{kCols} * format::kCellBytes + format::detail::kEntryBytes);
  for (auto _ : state) {
    benchmark::DoNotOptimize(variant.kernel(row.data(), row.size(), row.size(), line.data()));
  }
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_WriteCells)->Apply([](benchmark::internal::Benchmark* benchmark) {
  each_variant_here(benchmark, format::detail::WriteCellsVariants::all());
});

void BM_PrintRowToDevNull(benchmark::State& state) {
  matrix::RandomSource source;
  matrix::Matrix m(1, kCols);
  m.fill_random(source);
  DevNull null;
  console::TextOutput out(null.fd());
  for (auto _ : state) m.print(out);
  // Sends what may still be buffered once timing has ended.
  out.flush();
  state.SetItemsProcessed(state.iterations() * kCols);
}
BENCHMARK(BM_PrintRowToDevNull);

// A filled n x n matrix, made once for each size.
const matrix::Matrix& filled_square(int n) {
  static std::map<int, std::unique_ptr<matrix::Matrix>> made;
  std::unique_ptr<matrix::Matrix>& square = made[n];
  if (!square) {
    square = std::make_unique<matrix::Matrix>(n, n);
    square->fill_random();
  }
  return *square;
}

// The whole report of an n x n matrix to /dev/null: at 2000 x 2000 its cells fit in a large
// last-level cache, at 5000 x 5000 and 10000 x 10000 they are read from memory.
void BM_PrintMatrixToDevNull(benchmark::State& state) {
  auto n = static_cast<int>(state.range(0));
  const matrix::Matrix& square = filled_square(n);
  DevNull null;
  console::TextOutput out(null.fd());
  for (auto _ : state) square.print(out);
  out.flush();
  state.SetItemsProcessed(state.iterations() * n * n);
}
BENCHMARK(BM_PrintMatrixToDevNull)->Arg(2000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Short pieces of text through the writer, as the report's labels go.
void BM_WriteToDevNull(benchmark::State& state) {
  DevNull null;
  console::TextOutput out(null.fd());
  for (auto _ : state) {
    for (int i = 0; i < kCols; ++i) out.write("  123 ");
  }
  out.flush();
  // Each piece is 6 characters, so an iteration writes 10000 x 6 = 60000 bytes; change the factor
  // with the text.
  state.SetBytesProcessed(state.iterations() * kCols * 6);
}
BENCHMARK(BM_WriteToDevNull);

}  // namespace

BENCHMARK_MAIN();

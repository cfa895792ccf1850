// SPDX-License-Identifier: MIT
// Fuzzes the whole run: on any bytes, the report must parse back into the prompts, the
// heading and one line per row, with the right number of cells, the generator's values, and
// a maximum, minimum and difference that agree with the cells. The harness keeps matrices
// small through the memory limit it passes, so larger ones take the refusal path.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/dialogue.hpp"
#include "fuzz/check.hpp"
#include "fuzz/reference_reader.hpp"
#include "matrix/matrix.hpp"

namespace {

// Above what the dialogue tries without asking, so that matrices are tried unasked, asked for
// and fit, or asked for and refused.
constexpr std::uint64_t kMemoryLimit = std::uint64_t{128} * 1024;
static_assert(kMemoryLimit > app::kMemoryCheckThreshold);

// Reads the report back, field by field.
class ReportReader {
 public:
  explicit ReportReader(const std::string& text) : text_(text) {}

  void expect(std::string_view literal) {
    FUZZ_CHECK(text_.compare(next_, literal.size(), literal) == 0);
    next_ += literal.size();
  }

  // A field of five places: spaces, then a number of digits, right-aligned.
  long field() {
    FUZZ_CHECK(next_ + 5 <= text_.size());
    std::string_view place(text_.data() + next_, 5);
    next_ += 5;
    std::size_t first_digit = place.find_first_not_of(' ');
    FUZZ_CHECK(first_digit != std::string_view::npos);
    long value = 0;
    for (char c : place.substr(first_digit)) {
      FUZZ_CHECK(c >= '0' && c <= '9');
      value = value * 10 + (c - '0');
    }
    return value;
  }

  bool at_end() const { return next_ == text_.size(); }

 private:
  const std::string& text_;
  std::size_t next_ = 0;
};

// The generator, written out once more.
class Draws {
 public:
  long next() {
    state_ = state_ * 214013u + 2531011u;
    return (state_ >> 16) & 0x7FFF;
  }

 private:
  std::uint32_t state_ = 1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  matrix::process_random_source() = matrix::RandomSource();  // each input runs as a process
  console::TextInput in(bytes);
  std::string text;
  console::TextOutput out(text);
  machine::Machine machine = machine::process_machine();
  machine.memory_limit = [] { return kMemoryLimit; };
  machine.ready_output = [](std::uint64_t) { return console::TextOutput::kMaxBlockBytes; };
  std::optional<app::Failure> failure = app::run_dialogue(in, out, machine);
  FUZZ_CHECK(out.flush());

  fuzz::ReferenceReader replies(bytes);
  int rows = 0;
  int cols = 0;
  replies.read(rows);
  replies.read(cols);

  ReportReader report(text);
  report.expect("\r\nRow ?:\r\nCol ?:");
  if (matrix::Matrix::storage_bytes(rows, cols, machine) > kMemoryLimit) {
    FUZZ_CHECK(failure && failure->message == "not enough memory for a " + std::to_string(rows) +
                                                  " x " + std::to_string(cols) + " matrix");
    FUZZ_CHECK(report.at_end());
    return 0;
  }
  FUZZ_CHECK(!failure);
  report.expect("\r\n Matrix \r\n");
  Draws draws;
  for (int r = 0; r < rows; ++r) {
    report.expect("Row:" + std::to_string(r) + ">");
    long smallest = 0;
    long largest = 0;
    for (int c = 0; c < cols; ++c) {
      long cell = report.field();
      report.expect(" ");
      FUZZ_CHECK(cell == draws.next());
      smallest = c == 0 ? cell : std::min(smallest, cell);
      largest = c == 0 ? cell : std::max(largest, cell);
    }
    report.expect(" Max: ");
    FUZZ_CHECK(report.field() == largest);
    report.expect(" Min: ");
    FUZZ_CHECK(report.field() == smallest);
    report.expect(" Min-Max = ");
    FUZZ_CHECK(report.field() == largest - smallest);
    report.expect(" \r\n");
  }
  FUZZ_CHECK(report.at_end());
  return 0;
}

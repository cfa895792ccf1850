// SPDX-License-Identifier: MIT
// The dialogue: two prompts, two replies, one report.
#include "app/dialogue.hpp"

#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "console/io.hpp"
#include "matrix/matrix.hpp"
#include "report/report.hpp"

namespace app {
namespace {

Failure write_failure(const console::TextOutput& out) {
  return {"cannot write standard output: " + console::describe_error(out.error())};
}

// Writes `prompt` out before waiting, so the reply is typed after it, and reads the reply
// into `value`: 0 where it cannot be read or the input has ended. Returns what went wrong
// where the prompt could not be written or the input could not be read. Sets
// `reply_ended_line` where what was read after the prompt ended its line.
std::optional<Failure> ask(console::TextInput& in, console::TextOutput& out,
                           std::string_view prompt, int& value, bool& reply_ended_line) {
  out.write(prompt);
  if (!out.flush()) return write_failure(out);
  std::size_t reads_before = in.reads();
  value = 0;
  in.read_int(value);
  reply_ended_line = in.reads() != reads_before && in.last_read_ended_line();
  if (in.error() != 0) {
    return Failure{"cannot read standard input: " + console::describe_error(in.error()), true,
                   reply_ended_line};
  }
  return std::nullopt;
}

// The rows x cols matrix, or nothing where it does not fit in memory. A failure to allocate,
// while the matrix is weighed against the memory limit (which reads the system's files) or
// built, is caught here alone: what fills and prints the matrix was allocated before it.
std::optional<matrix::Matrix> build_matrix(int rows, int cols, const machine::Machine& machine) {
  try {
    std::uint64_t storage_bytes = matrix::Matrix::storage_bytes(rows, cols, machine);
    if (storage_bytes > kMemoryCheckThreshold && storage_bytes > machine.memory_limit()) {
      return std::nullopt;
    }
    return std::optional<matrix::Matrix>(std::in_place, rows, cols, machine);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<Failure> run_dialogue(console::TextInput& in, console::TextOutput& out,
                                    const machine::Machine& machine) {
  int rows = 0;
  int cols = 0;
  bool reply_ended_line = false;
  if (auto failure = ask(in, out, "\nRow ?:", rows, reply_ended_line)) return failure;
  if (auto failure = ask(in, out, "\nCol ?:", cols, reply_ended_line)) return failure;
  std::optional<matrix::Matrix> matrix = build_matrix(rows, cols, machine);
  if (!matrix) {
    return Failure{"not enough memory for a " + std::to_string(rows) + " x " +
                       std::to_string(cols) + " matrix",
                   true, reply_ended_line};
  }
  matrix->fill_random();
  out.set_block_bytes(machine.ready_output(report::filled_report_bytes(rows, cols)));
  matrix->print(out);
  if (!out.flush()) return write_failure(out);
  return std::nullopt;
}

}  // namespace app

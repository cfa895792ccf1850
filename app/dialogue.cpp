// SPDX-License-Identifier: MIT
// The dialogue: two prompts, two replies, one report.
#include "app/dialogue.hpp"

#include <new>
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

// Builds, fills and prints the matrix, in the blocks that `system.ready_output` returns for
// its report. Returns false, having printed nothing, where the matrix does not fit in memory.
bool print_matrix(int rows, int cols, console::TextOutput& out, const System& system) {
  std::uint64_t storage = matrix::Matrix::storage_bytes(rows, cols);
  if (storage > kCheckedAbove && storage > system.memory_limit()) return false;
  try {
    matrix::Matrix matrix(rows, cols);
    matrix.fill_random();
    out.set_block_bytes(system.ready_output(report::filled_report_bytes(rows, cols)));
    matrix.print(out);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

std::optional<Failure> run_dialogue(console::TextInput& in, console::TextOutput& out,
                                    const System& system) {
  int rows = 0;
  int cols = 0;
  bool reply_ended_line = false;
  if (auto failure = ask(in, out, "\nRow ?:", rows, reply_ended_line)) return failure;
  if (auto failure = ask(in, out, "\nCol ?:", cols, reply_ended_line)) return failure;
  if (!print_matrix(rows, cols, out, system)) {
    return Failure{"not enough memory for a " + std::to_string(rows) + " x " +
                       std::to_string(cols) + " matrix",
                   true, reply_ended_line};
  }
  if (!out.flush()) return write_failure(out);
  return std::nullopt;
}

}  // namespace app

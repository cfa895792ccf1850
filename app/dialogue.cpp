// The dialogue: two prompts, two replies, one report.
#include "app/dialogue.hpp"

#include <cstring>
#include <new>
#include <string_view>

#include "matrix/matrix.hpp"

namespace app {
namespace {

// Writes `prompt` out before waiting, so the reply is typed after it. A reply that cannot be
// read, or input that has ended, gives 0.
int ask(console::TextInput& in, console::TextOutput& out, std::string_view prompt) {
  out.write(prompt);
  out.flush();
  int value = 0;
  in.read_int(value);
  return value;
}

// Builds, fills and prints the matrix. Returns false, having printed nothing, where the
// matrix does not fit in memory.
bool print_matrix(int rows, int cols, console::TextOutput& out, std::uint64_t memory_limit) {
  if (matrix::Matrix::storage_bytes(rows, cols) > memory_limit) return false;
  try {
    matrix::Matrix matrix(rows, cols);
    matrix::RandomSource source;
    matrix.fill_random(source);
    matrix.print(out);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> run_dialogue(console::TextInput& in, console::TextOutput& out,
                                        std::uint64_t memory_limit) {
  int rows = ask(in, out, "\nRow ?:");
  int cols = ask(in, out, "\nCol ?:");
  bool printed = print_matrix(rows, cols, out, memory_limit);
  bool written = out.flush();
  if (!printed) {
    return "not enough memory for a " + std::to_string(rows) + " x " + std::to_string(cols) +
           " matrix";
  }
  if (!written) return std::string("cannot write standard output: ") + std::strerror(out.error());
  return std::nullopt;
}

}  // namespace app

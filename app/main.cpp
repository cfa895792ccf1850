// SPDX-License-Identifier: MIT
// matrix-report: asks for a number of rows and columns and prints a pseudo-random matrix with
// each row's maximum, minimum and their difference.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "app/dialogue.hpp"
#include "console/io.hpp"
#include "contract/contract.hpp"
#include "machine/machine.hpp"

namespace {

// Whether a diagnostic after `failure` must first end the line of the prompt before it: where
// standard error shows on the terminal that the prompt went to, and nothing on that terminal
// ended the prompt's line since. Only a terminal that is also standard input, and echoes what
// is typed, echoes the reply's line feed.
bool prompt_line_open(const app::Failure& failure) {
  using console::same_terminal;
  if (!failure.after_prompt) return false;
  if (!same_terminal(console::kStandardOutput, console::kStandardError)) return false;
  bool echoed_line_end = failure.reply_ended_line &&
                         same_terminal(console::kStandardInput, console::kStandardOutput) &&
                         console::terminal_echoes(console::kStandardInput);
  return !echoed_line_end;
}

// Writes "matrix-report: `message`" as one line on standard error; first a line end where
// `end_open_line` asks for it. Allocates nothing, so it serves when memory has run out too;
// there is nowhere left to report its own failure.
int fail(std::string_view message, bool end_open_line = false) {
  constexpr std::string_view kName = "matrix-report: ";
  char line[512];
  std::size_t length = 0;
  if (end_open_line) line[length++] = '\n';
  std::size_t shown = std::min(message.size(), sizeof line - kName.size() - length - 1);
  std::memcpy(line + length, kName.data(), kName.size());
  length += kName.size();
  std::memcpy(line + length, message.data(), shown);
  length += shown;
  line[length++] = '\n';
  (void)console::write_all(console::kStandardError, line, length);
  return EXIT_FAILURE;
}

// Memory held back for running out of it. Under a limit that tight from the start, the C++
// runtime may have found no room for its own emergency store of exceptions, and throwing
// std::bad_alloc would then abort the program. The first allocation that fails hands this
// back and throws, so that the exception and what its handlers allocate have room.
constexpr std::size_t kReserveBytes = 4096;
void* reserve = nullptr;

void release_reserve_and_throw() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);
  throw std::bad_alloc();
}

// Says a broken contract of the program's own code as its other diagnostics are said.
void tell_broken_contract(const char* message) { (void)fail(message); }

}  // namespace

int main() {
  console::prepare_standard_streams();
  contract::set_teller(tell_broken_contract);
  reserve = std::malloc(kReserveBytes);
  if (reserve == nullptr) return fail("not enough memory");
  std::set_new_handler(release_reserve_and_throw);
  try {
    console::TextInput in(console::kStandardInput);
    // Made here, its buffer with it, so before the matrix maps its storage.
    console::TextOutput& out = console::standard_output();
    if (auto failure = app::run_dialogue(in, out, machine::process_machine())) {
      return fail(failure->message, prompt_line_open(*failure));
    }
    // Some systems report only at the close that what was written could not be kept.
    if (int error = console::close_descriptor(console::kStandardOutput); error != 0) {
      return fail("cannot write standard output: " + console::describe_error(error));
    }
    return EXIT_SUCCESS;
  } catch (const std::bad_alloc&) {
    return fail("not enough memory");
  }
}

// SPDX-License-Identifier: MIT
// matrix-report: asks for a number of rows and columns and prints a pseudo-random matrix with
// each row's maximum, minimum and their difference.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "app/dialogue.hpp"
#include "app/memory_limit.hpp"
#include "console/io.hpp"

namespace {

// Writes "matrix-report: `message`" as one line on standard error. Allocates nothing, so it
// serves when memory has run out too; there is nowhere left to report its own failure.
int fail(std::string_view message) {
  constexpr std::string_view kName = "matrix-report: ";
  char line[512];
  std::size_t length = std::min(message.size(), sizeof line - kName.size() - 1);
  std::memcpy(line, kName.data(), kName.size());
  std::memcpy(line + kName.size(), message.data(), length);
  line[kName.size() + length] = '\n';
  console::write_all(console::kStandardError, line, kName.size() + length + 1);
  return EXIT_FAILURE;
}

}  // namespace

int main() {
  console::prepare_standard_streams();
  try {
    console::TextInput in(console::kStandardInput);
    console::TextOutput out(console::kStandardOutput);
    if (auto failure = app::run_dialogue(in, out, app::memory_limit)) return fail(*failure);
    return EXIT_SUCCESS;
  } catch (const std::bad_alloc&) {
    return fail("not enough memory");
  }
}

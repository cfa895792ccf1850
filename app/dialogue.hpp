// One run of the program: ask for the rows and columns, then print the filled matrix.
#pragma once

#include <cstdint>
#include <ostream>

#include "console/text_input.hpp"
#include "console/text_output.hpp"

namespace app {

// Prompts on `out`, reads the two replies from `in` and prints the report. A matrix whose
// storage would pass `memory_limit` bytes, or whose allocation fails, is refused; that and a
// failed write get one line on `diagnostics`. Returns the process exit status.
int run_dialogue(console::TextInput& in, console::TextOutput& out, std::ostream& diagnostics,
                 std::uint64_t memory_limit);

}  // namespace app

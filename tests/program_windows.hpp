// SPDX-License-Identifier: MIT
// Running the built program on Windows with standard output on a pipe whose reader is gone.
#pragma once

#include <string>

#include "tests/program.hpp"

namespace program {

Outcome run_into_closed_pipe(const std::string& input);

}  // namespace program

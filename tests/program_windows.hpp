// SPDX-License-Identifier: MIT
// Running the built program on Windows with standard output on a pipe whose reader goes away.
#pragma once

#include <string>

#include "tests/program.hpp"

namespace program {

// The ways a pipe's reader can go away.
enum class PipeClosing {
  kBeforeTheProgramStarts,  // an anonymous pipe whose reading end is closed at once
  kWhileItWrites,           // the reading end is closed after the first bytes
  kServerDisconnects,       // the server of a named pipe disconnects after the first bytes
};

Outcome run_into_closing_pipe(const std::string& input, PipeClosing closing);

}  // namespace program

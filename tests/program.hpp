// SPDX-License-Identifier: MIT
// The built program as the end-to-end tests see it: a way to run it with given bytes on
// standard input that every system has. One source file per system defines run().
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/expected_report.hpp"

namespace program {

using expected::kHeading;
using expected::kPrompts;
using expected::kTwoByThree;

struct Outcome {
  int status = -1;    // the exit status, or -1 where a signal ended the program
  int signal = 0;     // the signal that ended it (POSIX only)
  long peak_kib = 0;  // the most resident memory it had
  std::string out;
  std::string err;
};

// Runs the program with `input` on standard input, its output and errors kept in files.
Outcome run(const std::string& input);

// Compares the program's output with what it must be. An output much longer than that fails
// on its size and its start alone, so that a large report printed by mistake does not flood
// the log with the difference.
inline testing::AssertionResult same_output(const std::string& out, const std::string& expected) {
  if (out == expected) return testing::AssertionSuccess();
  constexpr std::size_t kShown = 1000;
  if (out.size() > expected.size() + kShown) {
    return testing::AssertionFailure()
           << "the output has " << out.size() << " bytes where " << expected.size()
           << " were expected, and starts " << testing::PrintToString(out.substr(0, kShown));
  }
  return testing::AssertionFailure() << "the output is " << testing::PrintToString(out)
                                     << " where it must be " << testing::PrintToString(expected);
}

}  // namespace program

// SPDX-License-Identifier: MIT
// The built program as the end-to-end tests see it: a way to run it with given bytes on
// standard input that every system has. One source file per system defines run().
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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
  std::string out;    // standard output, unless it was only counted
  std::string err;
  std::uint64_t out_bytes = 0;  // where standard output was counted: its length
  std::uint64_t out_hash = 0;   // where it was hashed too: its fnv1a() hash
};

// Runs the program with `input` on standard input, its output and errors kept in files.
Outcome run(const std::string& input);

// The programs built here that a test can run.
enum class Built {
  kMatrixReport,
  kPrintfProgram,  // the same report the straightforward way (bench/printf_report.cpp)
};

// Runs `program` with `input` on standard input and its standard output read through a pipe,
// counted rather than kept, so that a report of gigabytes needs no room.
Outcome run_counted(const std::string& input, Built program = Built::kMatrixReport);
// The same, and its standard output hashed, for comparing it with another's: the hash reads
// every byte, which takes longer than the program writes them.
Outcome run_hashed(const std::string& input, Built program = Built::kMatrixReport);

// The memory this machine has free for the programs a test runs, in bytes, as the test reads it
// itself rather than as the program under test would: MemAvailable in /proc/meminfo on Linux,
// the available physical memory on Windows; 0 where the system does not say.
std::uint64_t free_memory();

// The 64-bit FNV-1a hash of no bytes, and of `count` bytes after those that gave `hash`.
inline constexpr std::uint64_t kFnv1aOfNothing = 0xcbf29ce484222325u;
inline std::uint64_t fnv1a(const char* bytes, std::size_t count,
                           std::uint64_t hash = kFnv1aOfNothing) {
  for (std::size_t i = 0; i < count; ++i) {
    hash = (hash ^ static_cast<unsigned char>(bytes[i])) * 0x100000001b3u;
  }
  return hash;
}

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

// What a refusal of a matrix may have cost at most: the program alone, none of the storage.
inline constexpr long kRefusedEarlyKiB = 32L * 1024;

// Whether a run's peak says that it touched none of a matrix's storage. A peak of 0 says that
// none was measured, which proves nothing.
inline bool touched_no_storage(long peak_kib) {
  return peak_kib > 0 && peak_kib < kRefusedEarlyKiB;
}

// Where `result` comes from a run of run_counted() on a rows x cols matrix (cols at least 1):
// the whole report printed, or the matrix refused before any of its storage was touched.
inline testing::AssertionResult printed_whole_or_refused_early(const Outcome& result, int rows,
                                                               int cols) {
  std::string shape = std::to_string(rows) + " x " + std::to_string(cols);
  if (result.status == 0) {
    if (result.err.empty() && result.out_bytes == expected::output_bytes(rows, cols)) {
      return testing::AssertionSuccess() << shape << " printed";
    }
    return testing::AssertionFailure()
           << shape << " printed " << result.out_bytes << " bytes of "
           << expected::output_bytes(rows, cols) << ", and " << testing::PrintToString(result.err);
  }
  std::string refusal = "matrix-report: not enough memory for a " + shape + " matrix\n";
  if (result.status == 1 && result.err == refusal && touched_no_storage(result.peak_kib)) {
    return testing::AssertionSuccess() << shape << " refused early";
  }
  return testing::AssertionFailure()
         << shape << " ended with status " << result.status << ", signal " << result.signal
         << ", a peak of " << result.peak_kib << " KiB and " << testing::PrintToString(result.err);
}

}  // namespace program

// SPDX-License-Identifier: MIT
// Reading and writing a file descriptor: the one place where the program meets the system's
// input and output calls. Each system has its own source file that defines these.
#pragma once

#include <cstddef>
#include <string>

namespace console {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Readies the standard descriptors for the program's own text mode: on a system whose C
// runtime translates line ends itself, switches them to binary. Call before the first read or
// write.
void prepare_standard_streams();

// Reads up to `count` bytes into `bytes`, waiting while a non-blocking descriptor has none
// ready. Returns how many were read, 0 at the end of the input, or -1 with the system's
// error number in `error`.
long read_some(int fd, char* bytes, std::size_t count, int& error);

// Writes all `count` bytes, waiting while a non-blocking descriptor is full. Returns 0, or
// the system's error number of the write that failed.
int write_all(int fd, const char* bytes, std::size_t count);

// The system's words for an error number, as in "No space left on device".
std::string describe_error(int error);

}  // namespace console

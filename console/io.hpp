// SPDX-License-Identifier: MIT
// Reading and writing a file descriptor: the one place where the program meets the system's
// input and output calls. Each system has its own source file that defines these.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace console {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

// Readies the standard descriptors for the program's own text mode: on a system whose C
// runtime translates line ends itself, switches them to binary. Call before the first read or
// write.
void prepare_standard_streams();

// What a read or a write came to: the bytes it moved, and the system's error number where it
// failed, 0 where it did not.
struct Transfer {
  std::size_t bytes = 0;
  int error = 0;
};

// Reads up to `count` bytes into `bytes`, waiting while a non-blocking descriptor has none
// ready. Nothing read and no error is the end of the input.
Transfer read_some(int fd, char* bytes, std::size_t count);

// Writes all `count` bytes, waiting while a non-blocking descriptor is full. Where a write
// fails, says how many went out before it. A Unix socket of records (record_socket_buffer())
// that refuses a write as too large for it (EMSGSIZE) is given it again in halves, down to
// kLeastRecordBytes, so that the same bytes reach its reader; any other descriptor that
// refuses it, a network socket of records among them, fails there.
Transfer write_all(int fd, const char* bytes, std::size_t count);

// Closes the descriptor. Returns the system's error number where closing it failed, as a
// network file system or a full quota may report only then that written data was not kept;
// 0 where it succeeded.
int close_descriptor(int fd);

// True where the descriptor is a pipe or a socket.
bool is_pipe(int fd);

// What the descriptor's send buffer holds (SO_SNDBUF), where it is a Unix socket that keeps
// each write a record of its own (SOCK_SEQPACKET, SOCK_DGRAM) and refuses whole a record too
// large for its buffer; nothing for any other descriptor (every one on Windows).
std::optional<std::size_t> record_socket_buffer(int fd);

// A record that every Unix socket of records takes: a kilobyte fits in the smallest send
// buffer that Linux lets a socket have.
inline constexpr std::size_t kLeastRecordBytes = 1024;

// What the pipe on the descriptor holds, in bytes; nothing where it is no pipe, or where the
// system will not say (sockets, and every pipe on Windows).
std::optional<std::size_t> pipe_capacity(int fd);

// Asks the system to let the pipe on the descriptor hold at least `bytes`, and returns what
// it holds then; nothing where the system refused, as past the user's quota of pipe memory,
// or cannot. The pipe is never made to hold less.
std::optional<std::size_t> enlarge_pipe(int fd, std::size_t bytes);

// True where both descriptors are the same terminal, or console, so that what is written on
// one shows on the same screen as what is written on the other.
bool same_terminal(int first, int second);

// True where the descriptor is a terminal, or console, that echoes what is typed at it.
bool terminal_echoes(int fd);

// The system's words for an error number, as in "No space left on device".
std::string describe_error(int error);

}  // namespace console

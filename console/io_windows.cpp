// SPDX-License-Identifier: MIT
// Descriptor input and output on Windows: the C runtime's _read and _write, on descriptors
// switched to binary mode, since the program does its own text mode.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/io.hpp"

namespace console {
namespace {

// The most that one call of _read or _write takes.
unsigned int chunk(std::size_t count) {
  return static_cast<unsigned int>(std::min<std::size_t>(count, INT_MAX));
}

// The runtime reports a pipe whose reader has gone as EINVAL; it is a broken pipe. The system
// says so in one of three ways: the reader closed its end (ERROR_NO_DATA), the pipe is gone
// (ERROR_BROKEN_PIPE), or a named pipe's server disconnected, as Wine's pipes to a Unix
// reader do once it has closed (ERROR_PIPE_NOT_CONNECTED).
bool is_closed_pipe(DWORD reason) {
  return reason == ERROR_NO_DATA || reason == ERROR_BROKEN_PIPE ||
         reason == ERROR_PIPE_NOT_CONNECTED;
}

}  // namespace

void prepare_standard_streams() {
  // In text mode the runtime would turn our CR LF into CR CR LF, and hide the CRs and the
  // Ctrl+Z from our reader.
  for (int fd : {kStandardInput, kStandardOutput, kStandardError}) _setmode(fd, _O_BINARY);
}

Transfer read_some(int fd, char* bytes, std::size_t count) {
  while (true) {
    int got = _read(fd, bytes, chunk(count));
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (errno != EINTR) return {0, errno};
  }
}

Transfer write_all(int fd, const char* bytes, std::size_t count) {
  Transfer done;
  while (done.bytes < count) {
    int written = _write(fd, bytes + done.bytes, chunk(count - done.bytes));
    if (written > 0) {
      done.bytes += static_cast<std::size_t>(written);
    } else if (written == 0) {
      done.error = EIO;  // a write that takes nothing would never finish
      return done;
    } else if (errno != EINTR) {
      done.error = is_closed_pipe(GetLastError()) ? EPIPE : errno;
      return done;
    }
  }
  return done;
}

int close_descriptor(int fd) { return _close(fd) == 0 ? 0 : errno; }

bool is_pipe(int fd) {
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_PIPE;
}

// Windows has Unix sockets of streams alone.
std::optional<std::size_t> record_socket_buffer(int) { return std::nullopt; }

// A pipe on Windows is given its buffer when it is made.
std::optional<std::size_t> pipe_capacity(int) { return std::nullopt; }

std::optional<std::size_t> enlarge_pipe(int, std::size_t) { return std::nullopt; }

// A process has one console at most, so two descriptors on a console are on the same one.
bool same_terminal(int first, int second) {
  DWORD mode = 0;
  auto on_console = [&mode](int fd) {
    auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
  };
  return on_console(first) && on_console(second);
}

bool terminal_echoes(int fd) {
  DWORD mode = 0;
  auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0 &&
         (mode & ENABLE_ECHO_INPUT) != 0;
}

std::string describe_error(int error) { return std::strerror(error); }

}  // namespace console

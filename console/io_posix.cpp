// SPDX-License-Identifier: MIT
// Descriptor input and output on POSIX systems: read(2) and write(2), retried after a signal,
// and poll(2) to wait where a descriptor is non-blocking.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/io.hpp"

namespace console {
namespace {

// Blocks until `fd` is ready for `events`. Whatever poll reports, even an error or a hang-up,
// the next read or write tells what it means.
void wait_until_ready(int fd, short events) {
  pollfd ready{fd, events, 0};
  while (poll(&ready, 1, -1) < 0 && errno == EINTR) {
  }
}

bool must_wait(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

}  // namespace

// POSIX descriptors carry bytes unchanged already.
void prepare_standard_streams() {}

Transfer read_some(int fd, char* bytes, std::size_t count) {
  while (true) {
    ssize_t got = ::read(fd, bytes, count);
    if (got >= 0) return {static_cast<std::size_t>(got), 0};
    if (must_wait(errno)) {
      wait_until_ready(fd, POLLIN);
    } else if (errno != EINTR) {
      return {0, errno};
    }
  }
}

Transfer write_all(int fd, const char* bytes, std::size_t count) {
  Transfer done;
  std::size_t most = count;  // what one write may take, less where a record was refused
  while (done.bytes < count) {
    std::size_t part = std::min(count - done.bytes, most);
    ssize_t written = ::write(fd, bytes + done.bytes, part);
    if (written > 0) {
      done.bytes += static_cast<std::size_t>(written);
      continue;
    }
    int error = written == 0 ? EIO : errno;  // a write that takes nothing would never finish
    if (must_wait(error)) {
      wait_until_ready(fd, POLLOUT);
    } else if (error == EMSGSIZE && part > kLeastRecordBytes && record_socket_buffer(fd)) {
      most = std::max(part / 2, kLeastRecordBytes);
    } else if (error != EINTR) {
      done.error = error;
      return done;
    }
  }
  return done;
}

// An interrupted close has closed the descriptor all the same, on Linux, and it is not to be
// tried again: another thread's descriptor may have taken its number.
int close_descriptor(int fd) { return close(fd) == 0 || errno == EINTR ? 0 : errno; }

bool is_pipe(int fd) {
  struct stat file {};
  return fstat(fd, &file) == 0 && (S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode));
}

std::optional<std::size_t> record_socket_buffer(int fd) {
  sockaddr_storage address{};
  socklen_t address_bytes = sizeof address;
  int type = 0;
  socklen_t type_bytes = sizeof type;
  bool records = getsockname(fd, reinterpret_cast<sockaddr*>(&address), &address_bytes) == 0 &&
                 address.ss_family == AF_UNIX &&
                 getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &type_bytes) == 0 &&
                 (type == SOCK_SEQPACKET || type == SOCK_DGRAM);
  int buffer = 0;
  socklen_t buffer_bytes = sizeof buffer;
  if (!records || getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, &buffer_bytes) != 0 ||
      buffer <= 0) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(buffer);
}

// F_GETPIPE_SZ and F_SETPIPE_SZ are Linux's; a pipe elsewhere keeps what it holds.
std::optional<std::size_t> pipe_capacity(int fd) {
#if defined(F_GETPIPE_SZ)
  struct stat file {};
  if (fstat(fd, &file) != 0 || !S_ISFIFO(file.st_mode)) return std::nullopt;
  int bytes = fcntl(fd, F_GETPIPE_SZ);
  if (bytes > 0) return static_cast<std::size_t>(bytes);
#else
  (void)fd;
#endif
  return std::nullopt;
}

std::optional<std::size_t> enlarge_pipe(int fd, std::size_t bytes) {
#if defined(F_SETPIPE_SZ)
  std::optional<std::size_t> held = pipe_capacity(fd);
  if (!held) return std::nullopt;
  if (*held >= bytes) return held;
  if (bytes > INT_MAX || fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes)) < 0) return std::nullopt;
  return pipe_capacity(fd);
#else
  (void)fd;
  (void)bytes;
  return std::nullopt;
#endif
}

bool same_terminal(int first, int second) {
  struct stat first_file {};
  struct stat second_file {};
  return isatty(first) == 1 && isatty(second) == 1 && fstat(first, &first_file) == 0 &&
         fstat(second, &second_file) == 0 && first_file.st_rdev == second_file.st_rdev;
}

bool terminal_echoes(int fd) {
  termios settings{};
  return tcgetattr(fd, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
}

std::string describe_error(int error) { return std::strerror(error); }

}  // namespace console

// SPDX-License-Identifier: MIT
// Preloaded into the built program by a test: closing standard output fails with EIO, as on a
// network file system whose server turns down, at the close, data already written. The
// descriptor is closed all the same, as Linux closes it whatever close() returns.
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

extern "C" int close(int fd) {
  long result = syscall(SYS_close, fd);
  if (fd == STDOUT_FILENO && result == 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(result);
}

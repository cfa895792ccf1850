// SPDX-License-Identifier: MIT
// Preloaded into the built program by a test: the kernel's refusal to let a pipe hold more, as
// past the user's quota of pipe memory, where asking to enlarge a pipe fails with EPERM. Every
// other request goes through to the kernel.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>

namespace {

int fcntl_call(int fd, int command, va_list arguments) {
  long argument = va_arg(arguments, long);
  if (command == F_SETPIPE_SZ) {
    errno = EPERM;
    return -1;
  }
#if defined(SYS_fcntl64)
  return static_cast<int>(syscall(SYS_fcntl64, fd, command, argument));
#else
  return static_cast<int>(syscall(SYS_fcntl, fd, command, argument));
#endif
}

}  // namespace

extern "C" int fcntl(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  int result = fcntl_call(fd, command, arguments);
  va_end(arguments);
  return result;
}

extern "C" int fcntl64(int fd, int command, ...) {
  va_list arguments;
  va_start(arguments, command);
  int result = fcntl_call(fd, command, arguments);
  va_end(arguments);
  return result;
}

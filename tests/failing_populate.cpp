// SPDX-License-Identifier: MIT
// Preloaded into the built program by a test: the kernel's answers to MADV_POPULATE_WRITE that
// the program must weather, as MATRIX_REPORT_POPULATE says. "busy": each request is turned away
// first with EAGAIN, then with EINTR, as when a resource is busy or a signal comes, and goes
// through at the third try. "full:N": the N-th request and every one after fails with ENOMEM,
// as under a memory cgroup's limit. Every other request goes through to the kernel.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

int real_madvise(void* start, std::size_t bytes, int advice) {
  return static_cast<int>(syscall(SYS_madvise, start, bytes, advice));
}

int fail_with(int error) {
  errno = error;
  return -1;
}

}  // namespace

extern "C" int madvise(void* start, std::size_t bytes, int advice) {
  static int requests = 0;
  static int tries = 0;
  const char* mode = std::getenv("MATRIX_REPORT_POPULATE");
  if (advice != MADV_POPULATE_WRITE || mode == nullptr) return real_madvise(start, bytes, advice);
  if (std::strcmp(mode, "busy") == 0) {
    if (++tries % 3 == 1) return fail_with(EAGAIN);
    if (tries % 3 == 2) return fail_with(EINTR);
    return real_madvise(start, bytes, advice);
  }
  if (std::strncmp(mode, "full:", 5) == 0 && ++requests >= std::strtol(mode + 5, nullptr, 10)) {
    return fail_with(ENOMEM);
  }
  return real_madvise(start, bytes, advice);
}

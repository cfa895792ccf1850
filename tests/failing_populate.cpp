// SPDX-License-Identifier: MIT
// Preloaded into the built program by a test: the kernel's answers to MADV_POPULATE_WRITE that
// the program must weather, as MATRIX_REPORT_POPULATE says. "busy": each request is turned away
// first with EAGAIN, then with EINTR, as when a resource is busy or a signal comes, and goes
// through at the third try. "again": every request is turned away with EAGAIN, for good; a
// program that asks more than kMostAgain times in all has no bound on its retries, and is
// stopped with status 99 rather than left to spin. "unsupported": every request is refused as
// an unknown advice (EINVAL), as by a kernel before Linux 5.14. "full:N": the N-th request and
// every one after fails with ENOMEM, as under a memory cgroup's limit. Every other request goes
// through to the kernel.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMostAgain = 1000;

int real_madvise(void* start, std::size_t bytes, int advice) {
  return static_cast<int>(syscall(SYS_madvise, start, bytes, advice));
}

int fail_with(int error) {
  errno = error;
  return -1;
}

[[noreturn]] void stop_unbounded() {
  constexpr char kMessage[] = "failing-populate: EAGAIN retried without a bound\n";
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(99);
}

}  // namespace

extern "C" int madvise(void* start, std::size_t bytes, int advice) {
  static int requests = 0;
  const char* mode = std::getenv("MATRIX_REPORT_POPULATE");
  if (advice != MADV_POPULATE_WRITE || mode == nullptr) return real_madvise(start, bytes, advice);
  ++requests;
  if (std::strcmp(mode, "busy") == 0) {
    if (requests % 3 == 1) return fail_with(EAGAIN);
    if (requests % 3 == 2) return fail_with(EINTR);
    return real_madvise(start, bytes, advice);
  }
  if (std::strcmp(mode, "again") == 0) {
    if (requests > kMostAgain) stop_unbounded();
    return fail_with(EAGAIN);
  }
  if (std::strcmp(mode, "unsupported") == 0) return fail_with(EINVAL);
  if (std::strncmp(mode, "full:", 5) == 0 && requests >= std::strtol(mode + 5, nullptr, 10)) {
    return fail_with(ENOMEM);
  }
  return real_madvise(start, bytes, advice);
}

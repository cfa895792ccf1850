// SPDX-License-Identifier: MIT
// Preloaded into the built program by a test: the kernel's answers to MADV_POPULATE_WRITE that
// the program must weather, as MATRIX_REPORT_POPULATE says. "busy": each request is turned away
// first with EAGAIN, then with EINTR, as when a resource is busy or a signal comes, and goes
// through at the third try. "again": every request is turned away with EAGAIN, for good; a
// program that asks more than kMostAgain times in all has no bound on its retries, and is
// stopped with status 99 rather than left to spin. "unsupported": every request is refused as
// an unknown advice (EINVAL), as by a kernel before Linux 5.14, which leaves the program to
// touch every page itself; huge pages asked for are turned into small ones, so that a page left
// untouched shows, and a program that has not touched every page of one refused request by the
// next request is stopped with status 98. "full:N": the N-th request and
// every one after fails with ENOMEM, as under a memory cgroup's limit. Every other request goes
// through to the kernel.
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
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

template <std::size_t kBytes>
[[noreturn]] void stop(const char (&message)[kBytes], int status) {
  [[maybe_unused]] ssize_t written = write(STDERR_FILENO, message, kBytes - 1);
  _exit(status);
}

// Whether every page of the range is in memory. The range is whole pages, as the program's
// frames are.
bool resident(void* start, std::size_t bytes) {
  static unsigned char pages[4096];
  const auto page_bytes = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  auto* at = static_cast<char*>(start);
  for (std::size_t done = 0; done < bytes;) {
    std::size_t count = std::min(sizeof pages, (bytes - done) / page_bytes);
    if (count == 0 || mincore(at + done, count * page_bytes, pages) != 0) return false;
    for (std::size_t page = 0; page < count; ++page) {
      if ((pages[page] & 1) == 0) return false;
    }
    done += count * page_bytes;
  }
  return true;
}

// The "unsupported" mode: each request is refused, once the one before it has been touched.
int refuse_as_unknown(void* start, std::size_t bytes) {
  static void* refused_start = nullptr;
  static std::size_t refused_bytes = 0;
  if (refused_start != nullptr && !resident(refused_start, refused_bytes)) {
    stop("failing-populate: a refused range was left untouched\n", 98);
  }
  refused_start = start;
  refused_bytes = bytes;
  return fail_with(EINVAL);
}

}  // namespace

extern "C" int madvise(void* start, std::size_t bytes, int advice) {
  static int requests = 0;
  const char* mode = std::getenv("MATRIX_REPORT_POPULATE");
  if (mode == nullptr) return real_madvise(start, bytes, advice);
  bool unsupported = std::strcmp(mode, "unsupported") == 0;
  if (unsupported && advice == MADV_HUGEPAGE) return real_madvise(start, bytes, MADV_NOHUGEPAGE);
  if (advice != MADV_POPULATE_WRITE) return real_madvise(start, bytes, advice);
  ++requests;
  if (std::strcmp(mode, "busy") == 0) {
    if (requests % 3 == 1) return fail_with(EAGAIN);
    if (requests % 3 == 2) return fail_with(EINTR);
    return real_madvise(start, bytes, advice);
  }
  if (std::strcmp(mode, "again") == 0) {
    if (requests > kMostAgain) stop("failing-populate: EAGAIN retried without a bound\n", 99);
    return fail_with(EAGAIN);
  }
  if (unsupported) return refuse_as_unknown(start, bytes);
  if (std::strncmp(mode, "full:", 5) == 0 && requests >= std::strtol(mode + 5, nullptr, 10)) {
    return fail_with(ENOMEM);
  }
  return real_madvise(start, bytes, advice);
}

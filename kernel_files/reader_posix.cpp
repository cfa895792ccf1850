// SPDX-License-Identifier: MIT
// The kernel's files read with open(2) without blocking, fstat(2) and read(2).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "kernel_files/reader.hpp"

namespace kernel_files {
namespace {

// A call that a signal interrupts is made again, this many times in all: a signal that keeps
// coming must not hold the program here.
constexpr int kMostTries = 8;

// The regular file at `path`, open to read; -1 where it cannot be opened or is of another
// kind. Opened without blocking, as a FIFO in a file's place would block the open until a
// writer came, and without becoming the process's terminal, where a terminal is in its place.
int open_regular_file(const std::string& path) {
  int fd = -1;
  for (int tries = 0; fd < 0 && tries < kMostTries; ++tries) {
    fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 && errno != EINTR) return -1;
  }
  struct stat file {};
  if (fd >= 0 && (fstat(fd, &file) != 0 || !S_ISREG(file.st_mode))) {
    (void)close(fd);
    return -1;
  }
  return fd;
}

// Reads up to `count` bytes: how many came, 0 at the end; nothing where the read failed.
std::optional<std::size_t> read_block(int fd, char* bytes, std::size_t count) {
  for (int tries = 0; tries < kMostTries; ++tries) {
    ssize_t got = read(fd, bytes, count);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<std::string> read_to_end(int fd) {
  std::string text;
  char block[4096];
  while (true) {
    std::optional<std::size_t> got = read_block(fd, block, sizeof block);
    if (!got || *got > kMostFileBytes - text.size()) return std::nullopt;
    if (*got == 0) return text;
    text.append(block, *got);
  }
}

// The lines pass through a buffer that holds the longest one and its line feed: each line
// ended in it is handed over, and the start of the next moved to its front. A line that fills
// the buffer is passed over up to its line feed. A read that takes the file past its bound
// ends it, before any of its lines is handed over.
bool find_line_in(int fd, const std::function<bool(std::string_view)>& serves) {
  std::vector<char> buffer(kMostLineBytes + 1);
  std::size_t held = 0;       // the start of a line, at the buffer's front
  bool passing_over = false;  // within a line too long to hand over
  std::uint64_t read_in_all = 0;
  while (true) {
    std::optional<std::size_t> got = read_block(fd, buffer.data() + held, buffer.size() - held);
    if (!got) return false;
    read_in_all += *got;
    if (read_in_all > kMostLinedFileBytes) return false;
    if (*got == 0) return held > 0 && !passing_over && serves({buffer.data(), held});
    std::string_view text(buffer.data(), held + *got);
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string_view::npos;
         start = end + 1) {
      if (!passing_over && serves(text.substr(start, end - start))) return true;
      passing_over = false;
    }
    held = text.size() - start;
    if (held == buffer.size()) {
      passing_over = true;
      held = 0;
    }
    std::memmove(buffer.data(), buffer.data() + start, held);
  }
}

// An open file, closed however its reading ends: memory that runs out while it is read throws.
class OpenFile {
 public:
  explicit OpenFile(const std::string& path) : fd_(open_regular_file(path)) {}
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() {
    if (fd_ >= 0) (void)close(fd_);
  }
  int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

std::string under_root(std::string_view root) {
  while (!root.empty() && root.back() == '/') root.remove_suffix(1);
  return std::string(root);
}

std::optional<std::string> read_file(const std::string& path) {
  OpenFile file(path);
  if (file.fd() < 0) return std::nullopt;
  return read_to_end(file.fd());
}

bool find_line(const std::string& path, const std::function<bool(std::string_view)>& serves) {
  OpenFile file(path);
  return file.fd() >= 0 && find_line_in(file.fd(), serves);
}

}  // namespace kernel_files

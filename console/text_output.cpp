// Buffered text-mode output on a file descriptor, or into memory for tests.
#include "console/text_output.hpp"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "console/number_format.hpp"

namespace console {
namespace {

// Large blocks keep the system calls few; small enough to stay out of the way of the matrix.
constexpr std::size_t kBlockBytes = 256 * 1024;

}  // namespace

TextOutput::TextOutput(int fd) : fd_(fd) { buffer_.reserve(kBlockBytes); }

TextOutput::TextOutput() : TextOutput(-1) {}

void TextOutput::write(std::string_view text) {
  std::size_t start = 0;
  for (std::size_t lf = text.find('\n'); lf != std::string_view::npos;
       lf = text.find('\n', start)) {
    append(text.data() + start, lf - start);
    append("\r\n", 2);
    start = lf + 1;
  }
  append(text.data() + start, text.size() - start);
}

void TextOutput::write_whole(double value, int width) {
  char field[kMaxWholeChars];
  append(field, format_whole(value, width, field));
}

void TextOutput::write_int(int value) {
  char digits[kMaxIntChars];
  append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + kMaxIntChars, value).ptr -
                                          digits));
}

bool TextOutput::flush() {
  if (error_ == 0) {
    if (fd_ < 0) {
      collected_.append(buffer_.data(), buffer_.size());
    } else {
      write_to_fd(buffer_.data(), buffer_.size());
    }
  }
  buffer_.clear();
  return error_ == 0;
}

void TextOutput::append(const char* bytes, std::size_t count) {
  if (buffer_.size() + count > kBlockBytes) flush();
  buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void TextOutput::write_to_fd(const char* bytes, std::size_t count) {
  while (count > 0) {
    ssize_t written = ::write(fd_, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      return;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
}

}  // namespace console

// SPDX-License-Identifier: MIT
// Buffered text-mode output on a file descriptor, or into memory for tests.
#include "console/text_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/io.hpp"
#include "console/number_format.hpp"

namespace console {

TextOutput::TextOutput(int fd) : fd_(fd), block_(std::make_unique<char[]>(kBlockBytes)) {}

TextOutput::TextOutput() : TextOutput(-1) {}

TextOutput::~TextOutput() { flush(); }

TextOutput& standard_output() {
  static TextOutput out(kStandardOutput);
  return out;
}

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

void TextOutput::write_field(double value) {
  char* field = reserve(kMaxFieldChars);
  commit(field + format_field(value, field));
}

void TextOutput::write_int(int value) {
  char digits[kMaxIntChars];
  append(digits, static_cast<std::size_t>(std::to_chars(digits, digits + kMaxIntChars, value).ptr -
                                          digits));
}

bool TextOutput::flush() {
  if (error_ == 0) {
    if (fd_ < 0) {
      collected_.append(block_.get(), used_);
    } else {
      error_ = write_all(fd_, block_.get(), used_);
    }
  }
  used_ = 0;
  return error_ == 0;
}

void TextOutput::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    if (used_ == kBlockBytes) flush();
    std::size_t part = std::min(count, kBlockBytes - used_);
    std::memcpy(block_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    count -= part;
  }
}

}  // namespace console

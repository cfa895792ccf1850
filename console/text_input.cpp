// SPDX-License-Identifier: MIT
// Text-mode input and the integer reply reader.
#include "console/text_input.hpp"

#include <climits>
#include <cstdint>

#include "console/io.hpp"

namespace console {
namespace {

constexpr std::size_t kReadBytes = 4096;
constexpr char kCtrlZ = 0x1A;

bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digit's value in `base`, or -1 where `c` is no digit of it.
int digit_value(int c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

int clamp_to_int(std::uint64_t magnitude, bool negative) {
  constexpr std::uint64_t kMaxMagnitude = std::uint64_t{INT_MAX};
  if (negative) {
    return magnitude > kMaxMagnitude ? INT_MIN : -static_cast<int>(magnitude);
  }
  return magnitude > kMaxMagnitude ? INT_MAX : static_cast<int>(magnitude);
}

}  // namespace

TextInput::TextInput(int fd) : fd_(fd) {}

TextInput::TextInput(std::string_view bytes) : fd_(-1) {
  append_translated(bytes.data(), bytes.size(), true);
}

bool TextInput::read_int(int& value) {
  if (failed_) return false;
  while (is_space(peek())) get();

  std::size_t length = 0;
  bool negative = false;
  if (peek() == '+' || peek() == '-') {
    negative = peek() == '-';
    ++length;
  }
  int base = 10;
  if (peek_at(length) == '0') {
    base = 8;
    if (peek_at(length + 1) == 'x' || peek_at(length + 1) == 'X') {
      base = 16;
      length += 2;
    }
  }
  std::uint64_t magnitude = 0;  // 15 characters never overflow it, even in hexadecimal
  std::size_t digits = 0;
  while (length < kMaxReplyChars) {
    int digit = digit_value(peek_at(length), base);
    if (digit < 0) break;
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    ++length;
    ++digits;
  }

  if (digits == 0) {
    failed_ = true;
    value = 0;
    return false;
  }
  next_ += length;
  value = clamp_to_int(magnitude, negative);
  return true;
}

int TextInput::get() {
  int c = peek();
  if (c != kEnd) ++next_;
  return c;
}

int TextInput::peek_at(std::size_t offset) {
  while (next_ + offset >= chars_.size()) {
    if (!read_more()) return kEnd;
  }
  return static_cast<unsigned char>(chars_[next_ + offset]);
}

bool TextInput::read_more() {
  if (fd_ < 0) return false;
  // Drop what has been taken; what is still unread moves to the front.
  chars_.erase(chars_.begin(), chars_.begin() + static_cast<std::ptrdiff_t>(next_));
  next_ = 0;

  char bytes[kReadBytes];
  Transfer read = read_some(fd_, bytes, sizeof bytes);
  ++reads_;
  last_read_ended_line_ = read.bytes > 0 && bytes[read.bytes - 1] == '\n';
  // After a read error nothing more is read, as at the end of the input; error() tells them
  // apart.
  error_ = read.error;
  bool ends = read.bytes == 0;
  std::size_t before = chars_.size();
  if (!append_translated(bytes, read.bytes, ends) || ends) fd_ = -1;
  return chars_.size() > before || fd_ >= 0;
}

bool TextInput::append_translated(const char* bytes, std::size_t count, bool input_ends_after) {
  for (std::size_t i = 0; i < count; ++i) {
    char c = bytes[i];
    if (held_return_) {
      held_return_ = false;
      if (c != '\n') chars_.push_back('\r');
    }
    if (c == kCtrlZ) return false;
    if (c == '\r') {
      held_return_ = true;
    } else {
      chars_.push_back(c);
    }
  }
  if (input_ends_after && held_return_) {
    held_return_ = false;
    chars_.push_back('\r');
  }
  return true;
}

}  // namespace console

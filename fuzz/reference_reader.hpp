// SPDX-License-Identifier: MIT
// A reply reader written as plainly as the reply rules read, character by character, to
// check the program's buffered reader against. Slow and simple on purpose.
#pragma once

#include <climits>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

class ReferenceReader {
 public:
  // Text mode: CR LF reads as LF, and a Ctrl+Z byte ends the input.
  explicit ReferenceReader(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size() && bytes[i] != '\x1a'; ++i) {
      bool return_before_line_feed =
          bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n';
      if (!return_before_line_feed) text_ += bytes[i];
    }
  }

  // One reply. Returns false, with `value` 0, where it has no digit; after that every read
  // returns false and leaves `value` alone.
  bool read(int& value) {
    if (failed_) return false;
    while (next_ < text_.size() && is_space(text_[next_])) ++next_;

    std::size_t end = next_;
    if (at(end) == '+' || at(end) == '-') ++end;
    int base = 10;
    if (at(end) == '0' && (at(end + 1) == 'x' || at(end + 1) == 'X')) {
      base = 16;
      end += 2;
    } else if (at(end) == '0') {
      base = 8;
    }
    std::size_t digits = 0;
    while (end - next_ < 15 && is_digit(at(end), base)) {
      ++end;
      ++digits;
    }
    if (digits == 0) {
      failed_ = true;
      value = 0;
      return false;
    }
    // strtoll reads the same sign and prefix by itself, independently of the scan above.
    std::string taken = text_.substr(next_, end - next_);
    long long number = std::strtoll(taken.c_str(), nullptr, 0);
    value = number > INT_MAX ? INT_MAX : number < INT_MIN ? INT_MIN : static_cast<int>(number);
    next_ = end;
    return true;
  }

  // What has not been read yet.
  std::string rest() const { return text_.substr(next_); }

 private:
  static bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }

  static bool is_digit(int c, int base) {
    if (base == 8) return c >= '0' && c <= '7';
    if (base == 10) return c >= '0' && c <= '9';
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
  }

  int at(std::size_t i) const {
    return i < text_.size() ? static_cast<unsigned char>(text_[i]) : -1;
  }

  std::string text_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

}  // namespace fuzz

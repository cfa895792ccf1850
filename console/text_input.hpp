// SPDX-License-Identifier: MIT
// Buffered text-mode input: carriage return + line feed arrives as one line feed, and a
// Ctrl+Z byte (0x1A) ends the input. Reads integer replies the way the dialogue expects.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace console {

class TextInput {
 public:
  // Returned by peek() and get() once the input has ended.
  static constexpr int kEnd = -1;
  // At most this many characters, sign and prefix included, make one integer reply; the rest
  // of the line stays for the next read.
  static constexpr std::size_t kMaxReplyChars = 15;

  // Reads from an open file descriptor, which the caller keeps open and owns.
  explicit TextInput(int fd);
  // Reads `bytes`, then reports end of input.
  explicit TextInput(std::string_view bytes);

  // Reads one integer reply: skips white space (0x09 to 0x0D and space), takes an optional
  // sign, a base from the prefix (0x or 0X hexadecimal, another leading 0 octal) and at most
  // kMaxReplyChars characters, and leaves the stopping character unread. Values outside the
  // int range clamp to its ends and still succeed. A reply without digits, or the end of input,
  // sets `value` to 0, returns false and leaves the reader failed, with what it looked at
  // still unread: later reads return false at once and leave `value` as it was.
  bool read_int(int& value);

  // The next character without taking it, or kEnd.
  int peek() { return peek_at(0); }
  // Takes the next character, or returns kEnd.
  int get();

  // The system's error number of a read that failed, which ended the input; 0 while none has.
  int error() const { return error_; }

  // Reads made from the descriptor so far, the last one at the end of the input included.
  std::size_t reads() const { return reads_; }
  // True where the last read from the descriptor ended with a line feed: at a terminal, the
  // user's Enter, which its echo put on the screen as well.
  bool last_read_ended_line() const { return last_read_ended_line_; }

 private:
  // The character `offset` places ahead, reading more input as needed; kEnd past the end.
  int peek_at(std::size_t offset);
  // Reads the next block from the descriptor. Returns false once no more can come.
  bool read_more();
  // Appends raw bytes in text mode. Returns false where a Ctrl+Z ended the input.
  bool append_translated(const char* bytes, std::size_t count, bool input_ends_after);

  int fd_;  // -1 once nothing more can be read
  std::vector<char> chars_;
  std::size_t next_ = 0;      // index in chars_ of the next unread character
  bool held_return_ = false;  // a carriage return waiting to see whether a line feed follows
  bool failed_ = false;
  int error_ = 0;
  std::size_t reads_ = 0;
  bool last_read_ended_line_ = false;
};

}  // namespace console

// Buffered text-mode output: every line feed written leaves as carriage return + line feed,
// whether the destination is a terminal, a pipe or a file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console {

class TextOutput {
 public:
  // Writes to an open file descriptor, which the caller keeps open and owns.
  explicit TextOutput(int fd);
  // Collects every byte in memory instead; read it back with collected().
  TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Appends `text`, turning each line feed into carriage return + line feed.
  void write(std::string_view text);
  // Appends `value` rounded to a whole number, right-aligned in at least `width` characters.
  void write_whole(double value, int width);
  // Appends `value` as a plain signed decimal.
  void write_int(int value);

  // Hands everything buffered to the destination. Returns false once any write has failed;
  // output after a failed write is dropped.
  bool flush();
  // The errno of the first failed write, 0 while every write has succeeded.
  int error() const { return error_; }
  // Everything flushed so far, when collecting in memory.
  const std::string& collected() const { return collected_; }

 private:
  void append(const char* bytes, std::size_t count);
  void write_to_fd(const char* bytes, std::size_t count);

  int fd_;  // -1 when collecting in memory
  std::vector<char> buffer_;
  std::string collected_;
  int error_ = 0;
};

}  // namespace console

// SPDX-License-Identifier: MIT
// Buffered text-mode output: every line feed written leaves as carriage return + line feed,
// whether the destination is a terminal, a pipe or a file.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace console {

class TextOutput {
 public:
  // Bytes gathered before they go out in one write; reserve() hands out at most this many.
  static constexpr std::size_t kBlockBytes = std::size_t{64} * 1024;

  // Writes to an open file descriptor, which the caller keeps open and owns.
  explicit TextOutput(int fd);
  // Appends to `text` instead, which must outlive the writer: for tests.
  explicit TextOutput(std::string& text);
  // Writes out what is still buffered, as flush() does.
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Appends `text`, turning each line feed into carriage return + line feed.
  void write(std::string_view text);
  // Appends the report's number field for `value` (see format_field).
  void write_field(double value);
  // Appends `value` as a plain signed decimal.
  void write_int(int value);
  // Appends the report's cells for `count` values, each its field and a space (see
  // format_cells), stopping soon after a write fails.
  void write_cells(const float* values, std::size_t count);

  // Room for `count` bytes (at most kBlockBytes) to be written straight into the buffer.
  // They go out exactly as written, so they must hold no line feed; commit() marks their end.
  char* reserve(std::size_t count) {
    if (kBlockBytes - used_ < count) flush();
    return block_.get() + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - block_.get()); }

  // Hands everything buffered to the destination. Returns false once any write has failed;
  // output after a failed write is dropped.
  bool flush();
  // The system's error number of the first failed write, 0 while every write has succeeded.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }

 private:
  // Where the blocks go: a descriptor, or a string in memory.
  struct DescriptorSink {
    int fd;
  };
  struct StringSink {
    std::string* text;
  };
  using Sink = std::variant<DescriptorSink, StringSink>;

  explicit TextOutput(Sink sink);
  void append(const char* bytes, std::size_t count);

  Sink sink_;
  std::unique_ptr<char[]> block_;
  std::size_t used_ = 0;
  int error_ = 0;
};

// The process's standard output: one buffered stream for the prompts and the report, which
// Matrix::print() writes to. What is still buffered when the process ends is written out then.
TextOutput& standard_output();

}  // namespace console

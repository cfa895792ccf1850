// SPDX-License-Identifier: MIT
// Buffered text-mode output: every line feed written leaves as carriage return + line feed,
// whether the destination is a terminal, a pipe or a file. Bytes that hold no line feed can be
// written straight into the buffer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace console {

class TextOutput {
 public:
  // The largest block, and the one a writer starts with: whole pages of a file, written as
  // fast as larger writes and in less memory (bench/README.md, kMaxBlockBytes).
  static constexpr std::size_t kMaxBlockBytes = std::size_t{256} * 1024;
  // room() gives at least this many bytes.
  static constexpr std::size_t kRoomBytes = 4096;

  // Writes to an open file descriptor, which the caller keeps open and owns, in blocks of
  // `block_bytes` as set_block_bytes() takes them.
  explicit TextOutput(int fd, std::size_t block_bytes = kMaxBlockBytes);
  // Appends to `text` instead, which must outlive the writer: for tests.
  explicit TextOutput(std::string& text);
  // Writes out what is still buffered, as flush() does.
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Appends `text`, turning each line feed into carriage return + line feed.
  void write(std::string_view text);
  // The bytes that write(text) appends.
  static constexpr std::uint64_t written_bytes(std::string_view text) {
    return text.size() + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
  }
  // Room in the buffer, at least kRoomBytes, to write bytes straight into, with no line feed
  // among them; commit() then says where they end.
  std::span<char> room();
  // Appends the bytes written into room() up to `end`.
  void commit(const char* end);

  // Sends the output from here on in blocks of `bytes`, from 1 to kMaxBlockBytes (a size
  // outside takes the nearer end), counted from the output's first byte, so that each write but
  // the last fills whole pages of a file; flush() sends a block that is not full. Sends each
  // whole block already buffered, and allocates nothing.
  void set_block_bytes(std::size_t bytes);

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

  void append(const char* bytes, std::size_t count);
  // Sends each whole block that the buffer holds, and keeps the rest for the next.
  void send_whole_blocks();
  void send(std::size_t count);

  // The largest block and room() past it.
  static constexpr std::size_t kBufferBytes = kMaxBlockBytes + kRoomBytes;

  Sink sink_;
  std::size_t block_bytes_ = kMaxBlockBytes;
  // Allocated once, with the writer, and left unwritten until the output fills it.
  std::unique_ptr<char[]> buffer_ = std::make_unique_for_overwrite<char[]>(kBufferBytes);
  std::size_t used_ = 0;    // bytes in the buffer, fewer than a block between calls
  std::uint64_t sent_ = 0;  // bytes handed to the destination
  int error_ = 0;
};

// The process's standard output: one buffered stream for the prompts and the report, which
// Matrix::print() writes to, made with its buffer at the first call, in blocks of
// kMaxBlockBytes until told otherwise. What is still buffered when the process ends is written
// out then.
TextOutput& standard_output();

}  // namespace console

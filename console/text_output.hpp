// SPDX-License-Identifier: MIT
// Buffered text-mode output: every line feed written leaves as carriage return + line feed,
// whether the destination is a terminal, a pipe or a file. Bytes that hold no line feed can be
// written straight into the buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace console {

class TextOutput {
 public:
  // The output goes out in blocks of this many bytes, counted from its first byte, so that each
  // write but the last fills whole pages of a file; flush() sends a block that is not full.
  static constexpr std::size_t kBlockBytes = std::size_t{256} * 1024;
  // The blocks to a socket: what a pipe holds unless its reader asks for more.
  static constexpr std::size_t kSocketBlockBytes = std::size_t{64} * 1024;
  // A pipe gets blocks of this share of what it holds, so that the reader empties one while
  // the program formats the next; a block as large as the pipe makes each wait for the other.
  static constexpr std::size_t kBlocksAPipeHolds = 4;
  // What expect() asks a smaller pipe to hold: more let a reader gain nothing more.
  static constexpr std::size_t kPipeCapacity = std::size_t{256} * 1024;
  // room() gives at least this many bytes.
  static constexpr std::size_t kRoomBytes = 4096;

  // Writes to an open file descriptor, which the caller keeps open and owns.
  explicit TextOutput(int fd);
  // Appends to `text` instead, which must outlive the writer: for tests. Where `write_sizes` is
  // given, the size of each write is added to it, too.
  explicit TextOutput(std::string& text, std::vector<std::size_t>* write_sizes = nullptr);
  // Writes out what is still buffered, as flush() does.
  ~TextOutput();
  TextOutput(const TextOutput&) = delete;
  TextOutput& operator=(const TextOutput&) = delete;

  // Appends `text`, turning each line feed into carriage return + line feed.
  void write(std::string_view text);
  // Room in the buffer, at least kRoomBytes, to write bytes straight into, with no line feed
  // among them; commit() then says where they end.
  std::span<char> room();
  // Appends the bytes written into room() up to `end`.
  void commit(const char* end);

  // Says that `bytes` more are coming. Where the destination is a pipe that holds less, asks
  // the kernel to let it hold kPipeCapacity, never less than it holds now; a refusal changes
  // nothing. Either way the blocks to a pipe follow what it then holds.
  void expect(std::uint64_t bytes);

  // Hands everything buffered to the destination. Returns false once any write has failed;
  // output after a failed write is dropped.
  bool flush();
  // The system's error number of the first failed write, 0 while every write has succeeded.
  int error() const { return error_; }
  bool failed() const { return error_ != 0; }
  // The size of the blocks this writer sends.
  std::size_t block_bytes() const { return block_bytes_; }

 private:
  // Where the blocks go: a descriptor, or a string in memory.
  struct DescriptorSink {
    int fd;
  };
  struct StringSink {
    std::string* text;
    std::vector<std::size_t>* write_sizes;
  };
  using Sink = std::variant<DescriptorSink, StringSink>;

  TextOutput(Sink sink, std::size_t block_bytes);
  void append(const char* bytes, std::size_t count);
  // Sends each whole block that the buffer holds, and keeps the rest for the next.
  void send_whole_blocks();
  void send(std::size_t count);

  // The largest block and room() past it.
  static constexpr std::size_t kBufferBytes = kBlockBytes + kRoomBytes;

  Sink sink_;
  std::size_t block_bytes_;
  std::unique_ptr<char[]> buffer_;  // kBufferBytes
  std::size_t used_ = 0;            // bytes in the buffer, fewer than a block between calls
  std::uint64_t sent_ = 0;          // bytes handed to the destination
  int error_ = 0;
};

// The process's standard output: one buffered stream for the prompts and the report, which
// Matrix::print() writes to. What is still buffered when the process ends is written out then.
TextOutput& standard_output();

}  // namespace console

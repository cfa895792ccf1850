// SPDX-License-Identifier: MIT
// Buffered text-mode output on a file descriptor, or into memory for tests.
#include "console/text_output.hpp"

#include <algorithm>
#include <cstring>

#include "console/io.hpp"

namespace console {

TextOutput::TextOutput(int fd, std::size_t block_bytes) : sink_(DescriptorSink{fd}) {
  set_block_bytes(block_bytes);
}

TextOutput::TextOutput(std::string& text) : sink_(StringSink{&text}) {}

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

// The buffer never holds a whole block once a call has returned, so the room past it is
// always at least kRoomBytes.
std::span<char> TextOutput::room() { return {buffer_.get() + used_, kBufferBytes - used_}; }

void TextOutput::commit(const char* end) {
  used_ = static_cast<std::size_t>(end - buffer_.get());
  send_whole_blocks();
}

void TextOutput::set_block_bytes(std::size_t bytes) {
  block_bytes_ = std::clamp<std::size_t>(bytes, 1, kMaxBlockBytes);
  send_whole_blocks();
}

bool TextOutput::flush() {
  send(used_);
  used_ = 0;
  return error_ == 0;
}

void TextOutput::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    std::size_t part = std::min(count, kBufferBytes - used_);
    std::memcpy(buffer_.get() + used_, bytes, part);
    used_ += part;
    bytes += part;
    count -= part;
    send_whole_blocks();
  }
}

void TextOutput::send_whole_blocks() {
  for (std::size_t to_boundary = block_bytes_ - sent_ % block_bytes_; used_ >= to_boundary;
       to_boundary = block_bytes_) {
    send(to_boundary);
    used_ -= to_boundary;
    std::memmove(buffer_.get(), buffer_.get() + to_boundary, used_);
  }
}

// Hands the first `count` buffered bytes to the destination, unless a write has failed.
void TextOutput::send(std::size_t count) {
  if (error_ == 0 && count > 0) {
    if (const auto* descriptor = std::get_if<DescriptorSink>(&sink_)) {
      error_ = write_all(descriptor->fd, buffer_.get(), count).error;
    } else if (const auto* memory = std::get_if<StringSink>(&sink_)) {
      memory->text->append(buffer_.get(), count);
    }
  }
  sent_ += count;
}

}  // namespace console

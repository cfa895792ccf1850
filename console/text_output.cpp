// SPDX-License-Identifier: MIT
// Buffered text-mode output on a file descriptor, or into memory for tests.
#include "console/text_output.hpp"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/io.hpp"
#include "console/number_format.hpp"

namespace console {

TextOutput::TextOutput(Sink sink) : sink_(sink), block_(std::make_unique<char[]>(kBlockBytes)) {}

TextOutput::TextOutput(int fd) : TextOutput(DescriptorSink{fd}) {}

TextOutput::TextOutput(std::string& text) : TextOutput(StringSink{&text}) {}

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

// Cells whose room is reserved at once: few enough that even the widest fields fit in a
// fraction of the block, many enough that the reserving costs nothing a cell. Counts are
// std::size_t, so that stepping past a row of nearly INT_MAX cells cannot overflow.
void TextOutput::write_cells(const float* values, std::size_t count) {
  constexpr std::size_t kCellsPerReserve = 64;
  for (std::size_t first = 0; first < count && !failed(); first += kCellsPerReserve) {
    std::size_t last = std::min(count, first + kCellsPerReserve);
    char* start = reserve(kCellsPerReserve * kMaxCellChars);
    commit(format_cells(values + first, last - first, start));
  }
}

bool TextOutput::flush() {
  if (error_ == 0) {
    if (const auto* descriptor = std::get_if<DescriptorSink>(&sink_)) {
      error_ = write_all(descriptor->fd, block_.get(), used_).error;
    } else {
      std::get<StringSink>(sink_).text->append(block_.get(), used_);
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

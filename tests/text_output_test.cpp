// SPDX-License-Identifier: MIT
// Text-mode output: every line feed leaves as CR LF.
#include "console/text_output.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "format/number_format.hpp"

namespace {

using console::TextOutput;

TEST(TextOutput, EveryLineFeedLeavesAsCrLf) {
  std::string text;
  TextOutput out(text);
  out.write("\nRow ?:");
  out.write("a\n\nb\n");
  out.write_int(INT_MIN);
  out.write_field(2.5);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(text, "\r\nRow ?:a\r\n\r\nb\r\n-2147483648    3");
}

// Cells and labels enough for several blocks, after a prompt sent on its own: every write but
// the first and the last ends on a block boundary of the output, counted from its first byte,
// and what passes a boundary is carried, in order, to the next write.
TEST(TextOutput, SendsWholeBlocksOfTheOutput) {
  std::string text;
  std::vector<std::size_t> sizes;
  std::string expected = "\r\nRow ?:";
  {
    TextOutput out(text, &sizes);
    out.write("\nRow ?:");
    out.flush();
    std::vector<float> row(1000);
    for (int r = 0; r < 300; ++r) {
      out.write("Row:");
      out.write_int(r);
      out.write(">");
      expected += "Row:" + std::to_string(r) + ">";
      for (std::size_t c = 0; c < row.size(); ++c) {
        int value = static_cast<int>((static_cast<std::size_t>(r) * row.size() + c) % 32768);
        row[c] = static_cast<float>(value);
        std::string digits = std::to_string(value);
        expected += std::string(5 - digits.size(), ' ') + digits + " ";
      }
      out.write_cells(row.data(), row.size());
      out.write(" \n");
      expected += " \r\n";
    }
  }
  EXPECT_EQ(text, expected);
  ASSERT_GE(sizes.size(), 4u);
  EXPECT_EQ(sizes.front(), 8u);
  std::uint64_t sent = sizes.front();
  for (std::size_t i = 1; i + 1 < sizes.size(); ++i) {
    sent += sizes[i];
    EXPECT_EQ(sent % TextOutput::kBlockBytes, 0u) << "write " << i << " of " << sizes[i];
  }
  EXPECT_EQ(sizes[1], TextOutput::kBlockBytes - 8);
  EXPECT_LE(sizes.back(), TextOutput::kBlockBytes);
}

// A row of the widest cells, longer than several blocks and starting part-way into one, as
// a matrix whose cells were set to the largest floats would have: each cell comes out whole
// and as format_cell writes it, with nothing written past the writer's buffer (which the
// address sanitizer's build would catch).
TEST(TextOutput, WritesRowsOfTheWidestCells) {
  std::vector<float> row(20000, -FLT_MAX);
  std::string expected = "Row:";
  char cell[format::kMaxCellChars];
  for (float value : row) expected.append(cell, format::format_cell(value, cell));
  ASSERT_EQ(expected.size(), 4 + row.size() * format::kMaxCellChars);

  std::string text;
  {
    TextOutput out(text);
    out.write("Row:");
    out.write_cells(row.data(), row.size());
    EXPECT_TRUE(out.flush());
  }
  EXPECT_EQ(text, expected);
}

}  // namespace

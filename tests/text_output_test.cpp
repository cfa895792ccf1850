// SPDX-License-Identifier: MIT
// Text-mode output: every line feed leaves as CR LF, bytes written into the writer's room go
// out as they were, and the output leaves in whole blocks.
#include "console/text_output.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using console::TextOutput;

TEST(TextOutput, EveryLineFeedLeavesAsCrLf) {
  std::string text;
  TextOutput out(text);
  out.write("\nRow ?:");
  out.write("a\n\nb\n");
  std::span<char> room = out.room();
  ASSERT_GE(room.size(), TextOutput::kRoomBytes);
  std::memcpy(room.data(), "\r12", 3);
  out.commit(room.data() + 3);
  out.write("\n");
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(text, "\r\nRow ?:a\r\n\r\nb\r\n\r12\r\n");
}

// Lines and runs written into the room, enough for several blocks, after a prompt sent on its
// own: every write but the first and the last ends on a block boundary of the output, counted
// from its first byte, and what passes a boundary is carried, in order, to the next write.
TEST(TextOutput, SendsWholeBlocksOfTheOutput) {
  std::string text;
  std::vector<std::size_t> sizes;
  std::string expected = "\r\nRow ?:";
  {
    TextOutput out(text, &sizes);
    out.write("\nRow ?:");
    out.flush();
    for (int line = 0; line < 3000; ++line) {
      std::string label = "Line " + std::to_string(line) + ":";
      out.write(label);
      std::span<char> room = out.room();
      std::size_t run = room.size() < 2000 ? room.size() : 2000;
      std::memset(room.data(), 'a' + line % 26, run);
      out.commit(room.data() + run);
      out.write("\n");
      expected += label + std::string(run, static_cast<char>('a' + line % 26)) + "\r\n";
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

}  // namespace

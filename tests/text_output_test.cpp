// SPDX-License-Identifier: MIT
// Text-mode output: every line feed leaves as CR LF, and bytes written into the writer's room
// go out as they were. Its blocks are seen where a descriptor shows each write
// (descriptor_posix_test.cpp).
#include "console/text_output.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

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

}  // namespace

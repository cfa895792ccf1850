// SPDX-License-Identifier: MIT
// Text-mode output: every line feed leaves as CR LF.
#include "console/text_output.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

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

}  // namespace

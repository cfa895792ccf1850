// SPDX-License-Identifier: MIT
// Text-mode output: line endings, block writes, and failed writes that are never lost.
#include "console/text_output.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

namespace {

using console::TextOutput;

TEST(TextOutput, EveryLineFeedLeavesAsCrLf) {
  TextOutput out;
  out.write("\nRow ?:");
  out.write("a\n\nb\n");
  out.write_int(INT_MIN);
  out.write_field(2.5);
  EXPECT_TRUE(out.flush());
  EXPECT_EQ(out.collected(), "\r\nRow ?:a\r\n\r\nb\r\n-2147483648    3");
}

// More than one block, to a file, arrives whole and in order.
TEST(TextOutput, WritesLongOutputToADescriptor) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string expected;
  {
    TextOutput out(fileno(file));
    for (int i = 0; i < 200000; ++i) {
      out.write_int(i);
      out.write("\n");
      expected += std::to_string(i) + "\r\n";
    }
    EXPECT_TRUE(out.flush());
    EXPECT_EQ(out.error(), 0);
  }
  std::string written(expected.size() + 1, '\0');
  std::rewind(file);
  written.resize(std::fread(written.data(), 1, written.size(), file));
  (void)std::fclose(file);
  EXPECT_EQ(written, expected);
}

TEST(TextOutput, AFailedWriteIsReportedAndStaysReported) {
  int fd = open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  TextOutput out(fd);
  out.write("\nRow ?:");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  out.write("more");
  EXPECT_FALSE(out.flush());
  EXPECT_EQ(out.error(), ENOSPC);
  close(fd);
}

}  // namespace

// SPDX-License-Identifier: MIT
// The reply reader: white space, sign, base prefixes, the 15-character limit, leftovers,
// clamping, failure and the failed state, end of input, Ctrl+Z and CR LF.
#include "console/text_input.hpp"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "tests/unread.hpp"

namespace {

using console::TextInput;

TEST(ReadInt, OneReply) {
  struct Case {
    const char* input;
    bool ok;
    int value;
    const char* left;
  } const cases[] = {
      {"2\n", true, 2, "\n"},
      {"  \t\n\n   7\n", true, 7, "\n"},
      {"\v\f\r 5", true, 5, ""},
      {"+5\n", true, 5, "\n"},
      {"-12 ", true, -12, " "},
      {"2 3\n", true, 2, " 3\n"},
      {"12abc", true, 12, "abc"},
      // The prefix chooses the base.
      {"010\n", true, 8, "\n"},
      {"0\n", true, 0, "\n"},
      {"09\n", true, 0, "9\n"},
      {"08", true, 0, "8"},
      {"0x1A\n", true, 26, "\n"},
      {"0X1a", true, 26, ""},
      {"-0x1f", true, -31, ""},
      {"0x1g", true, 1, "g"},
      // The int range, from both sides; beyond it the value clamps and still succeeds.
      {"2147483647", true, INT_MAX, ""},
      {"2147483648", true, INT_MAX, ""},
      {"99999999999", true, INT_MAX, ""},
      {"-2147483648", true, INT_MIN, ""},
      {"-2147483649", true, INT_MIN, ""},
      {"-99999999999", true, INT_MIN, ""},
      {"0x7FFFFFFF", true, INT_MAX, ""},
      {"0xFFFFFFFF", true, INT_MAX, ""},
      {"-0x80000000", true, INT_MIN, ""},
      // 15 characters at most, sign and prefix included; the 16th stays.
      {"100000000000000", true, INT_MAX, ""},
      {"1234567890123456\n", true, INT_MAX, "6\n"},
      {"00000000000001234", true, 10, "34"},
      {"-00000000000001234", true, -1, "234"},
      {"0x0000000000001F", true, 1, "F"},
      {"+0x00000000001F", true, 31, ""},
      // No digit: value 0, and what was looked at stays unread.
      {"abc\n", false, 0, "abc\n"},
      {"-\n", false, 0, "-\n"},
      {"+-1", false, 0, "+-1"},
      {"0x\n", false, 0, "0x\n"},
      {"-0xg", false, 0, "-0xg"},
      {"\x1c"
       "5",
       false, 0,
       "\x1c"
       "5"},
      {"\xa0"
       "5",
       false, 0,
       "\xa0"
       "5"},
      {"", false, 0, ""},
      {"  \n\n", false, 0, ""},
      // Text mode: CR LF arrives as LF, a lone CR stays, Ctrl+Z ends the input.
      {"5\r\n", true, 5, "\n"},
      {"5\r7", true, 5, "\r7"},
      {"5\r", true, 5, "\r"},
      {"\r\n\r\n6\r\n\r\n", true, 6, "\n\n"},
      {"4\x1a"
       "5\n",
       true, 4, ""},
      {"\x1a"
       "5\n",
       false, 0, ""},
      {"\r\x1a", false, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.input)));
    TextInput in{std::string_view(c.input)};
    int value = 77;
    EXPECT_EQ(in.read_int(value), c.ok);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(unread(in), c.left);
  }
}

TEST(ReadInt, LeftoversAnswerTheNextRead) {
  struct Case {
    const char* input;
    int first;
    int second;
  } const cases[] = {
      {"2 3\n", 2, 3}, {"2\n3\n", 2, 3}, {"1234567890123456\n", INT_MAX, 6},
      {"09\n", 0, 9},  {"0x1g\n", 1, 0},  // the g fails the second read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    TextInput in{std::string_view(c.input)};
    int first = -1;
    int second = -1;
    in.read_int(first);
    in.read_int(second);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(second, c.second);
  }
}

TEST(ReadInt, StaysFailedAndLeavesLaterValuesAlone) {
  const std::string inputs[] = {"abc 5\n", "", "   ", "-\n7\n", std::string(1, '\x1a') + "7"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(testing::PrintToString(input));
    TextInput in{std::string_view(input)};
    int first = 77;
    EXPECT_FALSE(in.read_int(first));
    EXPECT_EQ(first, 0);
    int second = 77;
    EXPECT_FALSE(in.read_int(second));
    EXPECT_EQ(second, 77);
  }
}

}  // namespace

// SPDX-License-Identifier: MIT
// What a reader has not taken yet, read to the end: the tests and the fuzzers compare it with
// what a reply must leave for the next read.
#pragma once

#include <string>

#include "console/text_input.hpp"

inline std::string unread(console::TextInput& in) {
  std::string left;
  for (int c = in.get(); c != console::TextInput::kEnd; c = in.get()) {
    left += static_cast<char>(c);
  }
  return left;
}

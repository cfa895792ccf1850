// SPDX-License-Identifier: MIT
// A broken contract stops the program, having said the fault through the teller that the
// program's entry set, or on standard error where none was set.
#include "contract/contract.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

void tell_with_a_name(const char* message) { (void)std::fprintf(stderr, "named: %s\n", message); }

TEST(ContractDeathTest, ABrokenContractIsSaidAndStopsTheProgram) {
  EXPECT_DEATH(contract::broken("a fault"), "^internal error: a fault\n");
  EXPECT_DEATH(
      {
        contract::set_teller(tell_with_a_name);
        contract::broken("a fault");
      },
      "^named: internal error: a fault\n");
  // A fault too long for the message is cut, never written past it.
  const std::string cut = "^internal error: " + std::string(239, 'x') + "\n";
  EXPECT_DEATH(contract::broken(std::string(1000, 'x').c_str()), cut);
}

}  // namespace

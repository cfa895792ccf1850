// SPDX-License-Identifier: MIT
// Broken contracts: said once, then the program stops.
#include "contract/contract.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace contract {
namespace {

void tell_standard_error(const char* message) { (void)std::fprintf(stderr, "%s\n", message); }

Teller teller = tell_standard_error;

}  // namespace

void set_teller(Teller chosen) { teller = chosen; }

// The message is put together in place: a broken contract may come when memory has run out.
void broken(const char* fault) {
  constexpr char kPrefix[] = "internal error: ";
  char message[256];
  std::size_t shown = std::min(std::strlen(fault), sizeof message - sizeof kPrefix);
  std::memcpy(message, kPrefix, sizeof kPrefix - 1);
  std::memcpy(message + sizeof kPrefix - 1, fault, shown);
  message[sizeof kPrefix - 1 + shown] = '\0';
  teller(message);
  std::abort();
}

}  // namespace contract

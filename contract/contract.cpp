// SPDX-License-Identifier: MIT
// Broken contracts: said once, then the program stops.
#include "contract/contract.hpp"

#include <cstdio>
#include <cstdlib>

namespace contract {
namespace {

void tell_standard_error(const char* message) { (void)std::fprintf(stderr, "%s\n", message); }

Teller teller = tell_standard_error;

}  // namespace

void set_teller(Teller chosen) { teller = chosen; }

// The message is put together in place, cut to fit: a broken contract may come when memory has
// run out.
void broken(const char* fault) {
  char message[256];
  (void)std::snprintf(message, sizeof message, "internal error: %s", fault);
  teller(message);
  std::abort();
}

}  // namespace contract

// SPDX-License-Identifier: MIT
// A broken contract of the program's own code: a fault of the program, never of its input, so
// it stops the program at once, in every build, with the fault said by whatever the program's
// entry chose, rather than pass for a refusal or go on with a wrong result.
#pragma once

namespace contract {

// Says the message "internal error: <fault>", whole, where the program's user sees it.
using Teller = void (*)(const char* message);

// Sets the teller of broken contracts for the whole process; only the program's entry does.
// Until one is set, the message goes to standard error as it is.
void set_teller(Teller teller);

// Has `fault` said by the teller, then stops the program with SIGABRT.
[[noreturn]] void broken(const char* fault);

}  // namespace contract

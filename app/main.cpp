// matrix-report: asks for a number of rows and columns and prints a pseudo-random matrix with
// each row's maximum, minimum and their difference.
#include <unistd.h>

#include <iostream>

#include "app/dialogue.hpp"
#include "app/memory_limit.hpp"

int main() {
  console::TextInput in(STDIN_FILENO);
  console::TextOutput out(STDOUT_FILENO);
  return app::run_dialogue(in, out, std::cerr, app::memory_limit());
}

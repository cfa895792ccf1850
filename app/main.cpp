// matrix-report: asks for a number of rows and columns and prints a pseudo-random matrix with
// each row's maximum, minimum and their difference.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "app/dialogue.hpp"
#include "app/memory_limit.hpp"

int main() {
  console::TextInput in(STDIN_FILENO);
  console::TextOutput out(STDOUT_FILENO);
  if (auto failure = app::run_dialogue(in, out, app::memory_limit())) {
    std::fprintf(stderr, "matrix-report: %s\n", failure->c_str());
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}

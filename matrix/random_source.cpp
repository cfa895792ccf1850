// SPDX-License-Identifier: MIT
// The process's one generator.
#include "matrix/random_source.hpp"

namespace matrix {

RandomSource& process_random_source() {
  static RandomSource source;
  return source;
}

}  // namespace matrix

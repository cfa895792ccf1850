// SPDX-License-Identifier: MIT
// Drawing a row's cells one at a time: the scalar variant, which every build has, and the
// baseline where the target has no vector registers.
#include "matrix/fill_cells.hpp"
#include "matrix/generator.hpp"

namespace matrix::detail {

Extremes FillCells::scalar(std::uint32_t& state, float* out, std::size_t count, StoreMode) {
  Extremes drawn{generator::kMax + 1.0f, -1.0f};
  for (std::size_t i = 0; i < count; ++i) {
    state = generator::kOneStep.apply(state);
    out[i] = static_cast<float>(generator::draw(state));
    widen(drawn, out[i]);
  }
  return drawn;
}

}  // namespace matrix::detail

#include "app/replacement.h"

#include "x87/fpu.h"
#include "x87/fpu_double_fast.h"

namespace repair::app {

void ReplaceNegatives(x87::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  std::uint64_t left = 0;  // +0.0: the value as read of the cell before
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::uint64_t saved = cells[i];
    // Ordered test: -0 is not below zero; -inf and negative subnormals are.
    if (x87::FpuCompareDoubleWithZeroFast(state, saved) == x87::FpuOrder::kLess) {
      cells[i] = x87::FpuMeanOfDoublesFast(state, left, cells[i + 1]);
    }
    left = saved;
  }
}

}  // namespace repair::app

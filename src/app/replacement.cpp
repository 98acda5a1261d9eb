#include "app/replacement.h"

#include "x87/fpu.h"
#include "x87/fpu_fused.h"

namespace repair::app {

void ReplaceNegatives(x87::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  using x87::FpuOrder;
  std::uint64_t* cell = cells;
  const std::uint64_t* const last = cells + count;
  for (;;) {
    // Values above +0 are never replaced. Each cell is compared as the unit
    // does, once and in order; the guard after the last cell (+0) ends the scan.
    FpuOrder order{};
    do {
      ++cell;
      order = x87::FpuCompareDoubleWithZero(state, *cell);
    } while (order == FpuOrder::kGreater);
    if (cell > last) return;
    // The cell before was skipped, or is the guard before the first (+0):
    // as read either way.
    std::uint64_t left = cell[-1];
    std::uint64_t value = *cell;
    // A run of other values, up to the next one above +0. Ordered test: -0
    // is not below zero; -inf and negative subnormals are.
    for (;;) {
      const std::uint64_t right = cell[1];
      if (order == FpuOrder::kLess) *cell = x87::FpuMeanOfDoubles(state, left, right);
      ++cell;
      if (cell > last) return;
      order = x87::FpuCompareDoubleWithZero(state, right);
      if (order == FpuOrder::kGreater) break;
      left = value;
      value = right;
    }
  }
}

}  // namespace repair::app

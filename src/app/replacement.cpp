#include "app/replacement.h"

#include "platform/extended.h"
#include "platform/fpu.h"
#include "platform/fpu_fast.h"

namespace repair::app {

void ReplaceNegatives(platform::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  using platform::Extended;
  constexpr Extended kZero{};
  // 0.5: halving a sum of two doubles is exact, far above the extended subnormals.
  constexpr Extended kHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);

  std::uint64_t left = 0;  // +0.0: the value as read of the cell before
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::uint64_t saved = cells[i];
    const Extended value = platform::FpuFromDoubleFast(state, saved);
    // Ordered test: -0 is not below zero; -inf and negative subnormals are.
    if (platform::FpuCompareFast(state, value, kZero) == platform::FpuOrder::kLess) {
      const Extended sum = platform::FpuAddFast(state, platform::FpuFromDoubleFast(state, left),
                                                platform::FpuFromDoubleFast(state, cells[i + 1]));
      cells[i] = platform::FpuToDoubleFast(state, platform::FpuMultiplyFast(state, sum, kHalf));
    }
    left = saved;
  }
}

}  // namespace repair::app

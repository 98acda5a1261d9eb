#include "app/replacement.h"

#include "x87/fpu.h"
#include "x87/fpu_double_fast.h"

namespace repair::app {
namespace {

// Positive normal doubles and +inf: above +0 without a flag, so never
// replaced. The most frequent values by far.
constexpr bool IsPositiveNormalOrInfinity(std::uint64_t bits) {
  constexpr std::uint64_t kSmallestNormal = std::uint64_t{1} << 52;
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  return bits - kSmallestNormal <= kInfinity - kSmallestNormal;
}

}  // namespace

void ReplaceNegatives(x87::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  std::uint64_t* cell = cells + 1;
  std::uint64_t* const last = cells + count;
  for (;;) {
    // Such values stay as they were read, and the guard after the last cell
    // (+0) ends the scan.
    --cell;
    do {
      ++cell;
    } while (IsPositiveNormalOrInfinity(*cell));
    if (cell > last) return;
    // The cell before was skipped, or is the guard before the first (+0):
    // as read either way.
    std::uint64_t left = cell[-1];
    std::uint64_t value = *cell;
    // A run of other values, each compared as the unit does.
    do {
      const std::uint64_t right = cell[1];
      // Ordered test: -0 is not below zero; -inf and negative subnormals are.
      if (x87::FpuCompareDoubleWithZeroFast(state, value) == x87::FpuOrder::kLess) {
        *cell = x87::FpuMeanOfDoublesFast(state, left, right);
      }
      left = value;
      value = right;
      ++cell;
    } while (cell <= last && !IsPositiveNormalOrInfinity(value));
  }
}

}  // namespace repair::app

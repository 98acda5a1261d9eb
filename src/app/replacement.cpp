#include "app/replacement.h"

#include "x87/fpu.h"
#include "x87/fpu_double_fast.h"

namespace repair::app {
namespace {

// Positive normal doubles and +inf: above +0 without a flag, so never
// replaced; the most frequent values by far. The test's two wide constants
// pass through an empty asm statement, so that the compiler keeps them in
// registers for the whole pass instead of building them anew in every round
// of the scan.
class PositiveNormalOrInfinity {
 public:
  PositiveNormalOrInfinity() { __asm__("" : "+r"(less_smallest_normal_), "+r"(range_)); }
  bool operator()(std::uint64_t bits) const { return bits + less_smallest_normal_ <= range_; }

 private:
  std::uint64_t less_smallest_normal_ = std::uint64_t{0} - (std::uint64_t{1} << 52);
  std::uint64_t range_ = (std::uint64_t{0x7FF} << 52) - (std::uint64_t{1} << 52);
};

}  // namespace

void ReplaceNegatives(x87::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  const PositiveNormalOrInfinity is_positive;
  std::uint64_t* cell = cells;
  const std::uint64_t* const last = cells + count;
  for (;;) {
    // Such values stay as they were read; the guard after the last cell (+0)
    // ends the scan.
    do {
      ++cell;
    } while (is_positive(*cell));
    if (cell > last) return;
    // The cell before was skipped, or is the guard before the first (+0):
    // as read either way.
    std::uint64_t left = cell[-1];
    std::uint64_t value = *cell;
    // A run of other values, each compared as the unit does, up to the next
    // one that the scan skips.
    for (;;) {
      const std::uint64_t right = cell[1];
      // Ordered test: -0 is not below zero; -inf and negative subnormals are.
      if (x87::FpuCompareDoubleWithZeroFast(state, value) == x87::FpuOrder::kLess) {
        *cell = x87::FpuMeanOfDoublesFast(state, left, right);
      }
      ++cell;
      if (is_positive(right)) break;
      // Only +0 can be the guard.
      if (right == 0 && cell > last) return;
      left = value;
      value = right;
    }
  }
}

}  // namespace repair::app

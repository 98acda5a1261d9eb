#include "console/scale_power_of_ten.h"

#include <array>

#include "console/scale_power_of_ten_tables.h"
#include "x87/fpu.h"
#include "x87/invariant_division.h"

namespace repair::console {
namespace {

// 10^5120 exceeds the extended range (about 1.19e4932) and 10^-5120 is below its
// smallest subnormal, whatever the mantissa: the tables stop just short of it.
constexpr std::int32_t kScaleLimit = 5120;

constexpr x87::Extended kPositiveInfinity =
    x87::Extended::Make(false, x87::Extended::kMaxExponent, x87::Extended::kIntegerBit);
constexpr x87::Extended kPositiveZero{};

}  // namespace

// Three factors at most, smallest first, so an intermediate overflows only
// when the result does.
x87::Extended ScaleInSteps(x87::Extended x, std::int32_t e) {
  if (e >= kScaleLimit) return kPositiveInfinity;
  if (e <= -kScaleLimit) return kPositiveZero;  // also INT32_MIN, whose magnitude has no int32

  x87::FpuState& fpu = x87::CurrentFpu();
  const bool divide = e < 0;
  const std::int32_t n = divide ? -e : e;
  // Entry 0 too: one multiplication or division by 1.
  const auto small = static_cast<std::size_t>(n % 32);
  const auto medium = static_cast<std::size_t>((n / 32) % 16);
  const auto large = static_cast<std::size_t>(n / 512);  // n < 5120, so at most entry 9
  if (divide) {
    x = x87::FpuDivide(fpu, x, kSmallPowersOfTen[small], kSmallDivisors[small].reciprocal);
    if (medium != 0) x = x87::FpuDivide(fpu, x, kMediumPowersOfTen[medium]);
    if (large != 0) x = x87::FpuDivide(fpu, x, kLargePowersOfTen[large]);
  } else {
    x = x87::FpuMultiply(fpu, x, kSmallPowersOfTen[small]);
    if (medium != 0) x = x87::FpuMultiply(fpu, x, kMediumPowersOfTen[medium]);
    if (large != 0) x = x87::FpuMultiply(fpu, x, kLargePowersOfTen[large]);
  }
  return x;
}

}  // namespace repair::console

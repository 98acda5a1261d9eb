#include "console/scale_power_of_ten.h"

#include <array>

#include "console/scale_power_of_ten_tables.h"
#include "platform/fpu.h"
#include "platform/fpu_fast.h"
#include "platform/invariant_division.h"

namespace repair::console {
namespace {

// 10^5120 exceeds the extended range (about 1.19e4932) and 10^-5120 is below its
// smallest subnormal, whatever the mantissa: the tables stop just short of it.
constexpr std::int32_t kScaleLimit = 5120;

constexpr platform::Extended kPositiveInfinity =
    platform::Extended::Make(false, platform::Extended::kMaxExponent, platform::Extended::kIntegerBit);
constexpr platform::Extended kPositiveZero{};

// Reciprocals of the small table's significands: a division by one of them,
// the common case when reading and printing, becomes two multiplications.
const std::array<std::uint64_t, kSmallPowerCount> kSmallReciprocals = [] {
  std::array<std::uint64_t, kSmallPowerCount> reciprocals{};
  for (std::size_t k = 0; k < reciprocals.size(); ++k)
    reciprocals[k] = platform::InvariantReciprocal(kSmallPowersOfTen[k].significand);
  return reciprocals;
}();

}  // namespace

namespace {

// Three factors at most, smallest first, so an intermediate overflows only
// when the result does.
[[gnu::noinline]] platform::Extended ScaleInSteps(platform::Extended x, std::int32_t e) {
  if (e >= kScaleLimit) return kPositiveInfinity;
  if (e <= -kScaleLimit) return kPositiveZero;  // also INT32_MIN, whose magnitude has no int32

  platform::FpuState& fpu = platform::CurrentFpu();
  const bool divide = e < 0;
  const std::int32_t n = divide ? -e : e;
  const auto apply = [&](platform::Extended factor) {
    x = divide ? platform::FpuDivideFast(fpu, x, factor) : platform::FpuMultiplyFast(fpu, x, factor);
  };
  // Entry 0 too: one multiplication or division by 1.
  const auto small = static_cast<std::size_t>(n % 32);
  if (divide) {
    x = platform::FpuDivideByInvariantFast(fpu, x, kSmallPowersOfTen[small], kSmallReciprocals[small]);
  } else {
    x = platform::FpuMultiplyFast(fpu, x, kSmallPowersOfTen[small]);
  }
  if (n >= 32) {
    const std::int32_t k = (n / 32) % 16;
    if (k != 0) apply(kMediumPowersOfTen[k]);
  }
  if (n >= 512) apply(kLargePowersOfTen[n / 512]);  // n < 5120, so at most entry 9
  return x;
}

}  // namespace

platform::Extended ScaleByPowerOfTen(platform::Extended x, std::int32_t e) {
  // One factor from the small table: what reading and printing meet almost
  // always, given the same steps as the general case.
  if (e < 0 && e > -kSmallPowerCount) [[likely]] {
    const auto k = static_cast<std::size_t>(-e);
    return platform::FpuDivideByInvariantFast(platform::CurrentFpu(), x, kSmallPowersOfTen[k],
                                              kSmallReciprocals[k]);
  }
  if (e == 0) return x;
  if (e > 0 && e < kSmallPowerCount) {
    return platform::FpuMultiplyFast(platform::CurrentFpu(), x,
                                     kSmallPowersOfTen[static_cast<std::size_t>(e)]);
  }
  return ScaleInSteps(x, e);
}

}  // namespace repair::console

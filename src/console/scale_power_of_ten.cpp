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

}  // namespace

const std::array<std::uint64_t, kSmallPowerCount> kSmallReciprocals = [] {
  std::array<std::uint64_t, kSmallPowerCount> reciprocals{};
  for (std::size_t k = 0; k < reciprocals.size(); ++k)
    reciprocals[k] = platform::InvariantReciprocal(kSmallPowersOfTen[k].significand);
  return reciprocals;
}();

// Three factors at most, smallest first, so an intermediate overflows only
// when the result does.
platform::Extended ScaleInSteps(platform::Extended x, std::int32_t e) {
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

}  // namespace repair::console

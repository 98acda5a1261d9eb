// What the direct rounding's error bound takes from the general steps: below
// the direct form's limit, the decimal scaling divides at most
// kMaxDirectScaleSteps times, each time by a power of ten that the small
// table holds exactly. Counted on the steps themselves, for every binade the
// direct form takes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "console/direct_rounding.h"
#include "console/scale_decimal.h"
#include "fpu_fixture.h"
#include "x87/extended.h"
#include "x87/fpu.h"

namespace repair::console {
namespace {

using x87::Extended;

class DirectRoundingPremises : public testing::FpuTest {
 protected:
  void SetUp() override {
    FpuTest::SetUp();
    UseProgramControlWord();
  }

  // The powers ScaleDecimalSteps divides by for `magnitude`.
  static std::vector<std::int32_t> Divisions(Extended magnitude) {
    std::vector<std::int32_t> powers;
    std::int32_t exponent = 0;
    ScaleDecimalSteps(magnitude, exponent, [&](std::int32_t k) { powers.push_back(k); });
    return powers;
  }
};

TEST_F(DirectRoundingPremises, ScalingBelowTheLimitTakesFewExactDivisions) {
  // The fixed form scales from 10 up (binary exponent 3); the direct form
  // takes magnitudes below 2^(64 - least shift), the least for no decimals.
  const std::int32_t least_shift =
      *std::min_element(kDirectLeastShift.begin(), kDirectLeastShift.end());
  const std::int32_t last_exponent = 63 - least_shift;
  ASSERT_GE(last_exponent, 3);
  std::mt19937_64 random(20250107);
  std::int32_t most = 0;
  for (std::int32_t e = 3; e <= last_exponent; ++e) {
    // Both ends of the binade and a few between; 10 itself at the bottom.
    std::vector<std::uint64_t> significands = {Extended::kIntegerBit, ~std::uint64_t{0}};
    for (int i = 0; i < 8; ++i) significands.push_back(Extended::kIntegerBit | random());
    if (e == 3) significands.push_back(0xA000000000000000ULL);
    for (const std::uint64_t significand : significands) {
      const Extended magnitude =
          Extended::Make(false, static_cast<std::uint16_t>(Extended::kBias + e), significand);
      if (e == 3 && significand < 0xA000000000000000ULL) continue;  // below 10: not scaled
      const std::vector<std::int32_t> powers = Divisions(magnitude);
      EXPECT_LE(static_cast<std::int32_t>(powers.size()), kMaxDirectScaleSteps)
          << "binary exponent " << e << std::hex << " significand " << significand;
      for (const std::int32_t k : powers) {
        EXPECT_TRUE(k >= 1 && k <= kMaxExactPowerOfTen)
            << "10^" << k << " for binary exponent " << e << std::hex << " significand "
            << significand;
      }
      most = std::max(most, static_cast<std::int32_t>(powers.size()));
    }
  }
  // The count is seen at all: the steps divide up there.
  EXPECT_GE(most, 1);
}

}  // namespace
}  // namespace repair::console

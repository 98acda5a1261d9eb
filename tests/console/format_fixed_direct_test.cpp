// What the direct rounding's error bound takes from the general steps: below
// the direct form's limit, the decimal scaling divides at most
// kMaxDirectScaleSteps times, each time by a power of ten that the small
// table holds exactly. Counted on the steps themselves, for every binade the
// direct form takes. And the direct form of a double's bits beside that of
// its widened magnitude.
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

// A double's magnitude given as its bits gives what it gives widened, also
// at the ends of the range that splits at once, where the bits go another
// way: every binary exponent from below 1 to past the direct form's end, the
// patterns that do not widen by FpuFromNormalDouble, and every decimals.
TEST(DirectRoundedDouble, GivesWhatTheWidenedMagnitudeGives) {
  std::vector<std::uint64_t> patterns = {0,
                                         1,
                                         0x000FFFFFFFFFFFFFULL,
                                         0x7FF0000000000000ULL,
                                         0x7FF8000000000000ULL,
                                         0x7FEFFFFFFFFFFFFFULL};
  std::mt19937_64 random(20261226);
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  for (std::int32_t e = -3; e <= 66; ++e) {
    const auto field = static_cast<std::uint64_t>(e + 1023) << 52;
    patterns.push_back(field);
    patterns.push_back(field | kFraction);
    for (int i = 0; i < 16; ++i) patterns.push_back(field | (random() & kFraction));
  }
  for (const std::uint64_t bits : patterns) {
    for (std::int32_t decimals = -1; decimals <= kDirectDecimals + 1; ++decimals) {
      FixedParts want{7, 7};
      Extended magnitude;
      const bool want_taken = x87::FpuFromNormalDouble(bits, magnitude) &&
                              DirectRoundedWhereAllowed(magnitude, decimals, want);
      FixedParts got{7, 7};
      const bool taken = DirectRoundedDoubleWhereAllowed(bits, decimals, got);
      ASSERT_EQ(taken, want_taken) << std::hex << bits << std::dec << " decimals " << decimals;
      if (!taken) continue;
      EXPECT_EQ(got.integer, want.integer) << std::hex << bits << std::dec << " " << decimals;
      EXPECT_EQ(got.fraction, want.fraction) << std::hex << bits << std::dec << " " << decimals;
    }
  }
}

}  // namespace
}  // namespace repair::console

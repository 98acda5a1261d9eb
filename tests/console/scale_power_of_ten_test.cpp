#include "console/scale_power_of_ten.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "console/scale_power_of_ten_tables.h"
#include "exact_extended.h"
#include "fpu_fixture.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console {
namespace {

using testing::BigUint;
using testing::FaultCaught;
using testing::NearestExtended;
using x87::Extended;

constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

// Every entry against 10^n rounded exactly, independent of the generator.
TEST(PowerOfTenTables, EveryEntryIsTheNearestExtended) {
  for (int k = 0; k < kSmallPowerCount; ++k) {
    EXPECT_EQ(kSmallPowersOfTen[k], NearestExtended(BigUint::PowerOfTen(k))) << "1e" << k;
  }
  for (int k = 1; k < kMediumPowerCount; ++k) {
    EXPECT_EQ(kMediumPowersOfTen[k], NearestExtended(BigUint::PowerOfTen(32 * k)))
        << "1e" << 32 * k;
  }
  for (int k = 1; k < kLargePowerCount; ++k) {
    EXPECT_EQ(kLargePowersOfTen[k], NearestExtended(BigUint::PowerOfTen(512 * k)))
        << "1e" << 512 * k;
  }
}

TEST(PowerOfTenTables, ExactUpTo1e27AndRoundedBeyond) {
  // 10^27 = 5^27 * 2^27 and 5^27 < 2^64: the last exact entry.
  EXPECT_EQ(kSmallPowersOfTen[27], X(0x4058, 0xCECB8F27F4200F3AULL));
  // 10^28 needs 66 significant bits; it rounds down (5^28 ends in ...01).
  EXPECT_EQ(kSmallPowersOfTen[28], X(0x405C, 0x813F3978F8940984ULL));
  EXPECT_EQ(kMediumPowersOfTen[9], X(0x43BB, 0xD226FC195C6A2F8CULL));  // 1e288
  EXPECT_EQ(kLargePowersOfTen[9], X(0x7BCA, 0xAE3511626ED559F0ULL));   // 1e4608
}

using ScaleByPowerOfTenTest = testing::FpuTest;

constexpr Extended kOne = X(0x3FFF, 0x8000000000000000ULL);
constexpr Extended kMinusOne = X(0xBFFF, 0x8000000000000000ULL);
constexpr Extended kPlusZero = X(0x0000, 0);
constexpr Extended kPlusInfinity = X(0x7FFF, 0x8000000000000000ULL);
constexpr Extended kMaxFinite = X(0x7FFE, 0xFFFFFFFFFFFFFFFFULL);
constexpr Extended kMinSubnormal = X(0x0000, 1);

struct ScaleCase {
  Extended x;
  std::int32_t e;
  Extended expected;
};

// Expected patterns from an independent model of the three rounded steps.
TEST_F(ScaleByPowerOfTenTest, TableStepsAndCarriesBetweenTables) {
  const ScaleCase cases[] = {
      {kOne, 1, X(0x4002, 0xA000000000000000ULL)},
      {kOne, -1, X(0x3FFB, 0xCCCCCCCCCCCCCCCDULL)},   // one rounded division
      {kOne, 31, kSmallPowersOfTen[31]},              // last small entry
      {kOne, 32, kMediumPowersOfTen[1]},              // small entry 0, then medium 1
      {kOne, 511, X(0x46A0, 0xB5AE1A2551A5416BULL)},  // small 31 * medium 15
      {kOne, 512, kLargePowersOfTen[1]},              // k = 0: no medium step
      {kOne, 543, X(0x470A, 0xDFF02082051592D1ULL)},  // small 31, k = 16 mod 16, large 1
      {kOne, 544, X(0x470E, 0x8BF61451432D7BC3ULL)},  // small 0, medium 1, large 1
      {kOne, -543, X(0x38F3, 0x92538303EC0FBCC0ULL)},
      {kOne, 4932, X(0x7FFE, 0xD72CB2A95C7EF6CDULL)},           // largest power that fits
      {kMinSubnormal, 5119, X(0x422E, 0xF743FE4E6485DE9CULL)},  // all three at their top
      {kMaxFinite, -5119, X(0x3D92, 0x84857EE0A887A791ULL)},
      {X(0x4000, 0xC000000000000000ULL), -4951, kMinSubnormal},  // 3e-4951 rounds to 2^-16445
      {kOne, -4950, X(0x0000, 3)},
      {kOne, -4951, kPlusZero},  // below half the least subnormal
      {kOne, -5119, kPlusZero},
  };
  for (const ScaleCase& c : cases) {
    EXPECT_EQ(ScaleByPowerOfTen(c.x, c.e), c.expected) << "e = " << c.e;
  }
}

// The one step the scaling takes, where it takes one, is the operation with
// the small table's entry that StepForPower names, which the one-step store
// takes too: at both ends of the table and just past them.
TEST_F(ScaleByPowerOfTenTest, OneStepOnlyWithinTheSmallTable) {
  struct StepCase {
    std::int32_t e;
    ScaleStep step;
    std::size_t k;
  };
  const StepCase cases[] = {{0, ScaleStep::kNone, 0},           {-1, ScaleStep::kDivide, 1},
                            {-31, ScaleStep::kDivide, 31},      {-32, ScaleStep::kInSteps, 0},
                            {1, ScaleStep::kMultiply, 1},       {31, ScaleStep::kMultiply, 31},
                            {32, ScaleStep::kInSteps, 0},       {INT32_MIN, ScaleStep::kInSteps, 0},
                            {INT32_MAX, ScaleStep::kInSteps, 0}};
  // 3 * 2^62 + 1: every step with an entry above 10^0 rounds it.
  const Extended x = X(0x403E, 0xC000000000000001ULL);
  x87::FpuState& fpu = x87::CurrentFpu();
  for (const StepCase& c : cases) {
    const PowerStep step = StepForPower(c.e);
    EXPECT_EQ(step.step, c.step) << "e = " << c.e;
    EXPECT_EQ(step.k, c.k) << "e = " << c.e;
    if (c.step == ScaleStep::kInSteps) continue;
    const Extended factor = kSmallPowersOfTen[c.k];
    const Extended want = c.step == ScaleStep::kNone     ? x
                          : c.step == ScaleStep::kDivide ? x87::FpuDivideGeneral(fpu, x, factor)
                                                         : x87::FpuMultiplyGeneral(fpu, x, factor);
    EXPECT_EQ(ScaleByPowerOfTen(x, c.e), want) << "e = " << c.e;
  }
}

TEST_F(ScaleByPowerOfTenTest, LimitsIgnoreTheOperand) {
  const Extended nan = X(0xFFFF, 0xC000000000000001ULL);
  // e = 0 returns the operand untouched, even a NaN, and raises nothing.
  EXPECT_EQ(ScaleByPowerOfTen(nan, 0), nan);
  EXPECT_EQ(ScaleByPowerOfTen(kMinusOne, 0), kMinusOne);
  EXPECT_EQ(x87::CurrentFpu().status & x87::kExAll, 0);

  for (const Extended x : {kPlusZero, kMinusOne, kMaxFinite, nan}) {
    EXPECT_EQ(ScaleByPowerOfTen(x, 5120), kPlusInfinity);
    EXPECT_EQ(ScaleByPowerOfTen(x, INT32_MAX), kPlusInfinity);
    EXPECT_EQ(ScaleByPowerOfTen(x, -5120), kPlusZero);
    EXPECT_EQ(ScaleByPowerOfTen(x, INT32_MIN), kPlusZero);
  }
}

TEST_F(ScaleByPowerOfTenTest, OverflowFaultsUnderTheProgramControlWord) {
  UseProgramControlWord();
  for (const std::int32_t e : {4933, 5000, 5119}) {
    std::uint32_t code = 0;
    try {
      ScaleByPowerOfTen(kOne, e);
    } catch (const FaultCaught& fault) {
      code = fault.condition;
    }
    EXPECT_EQ(code, x87::kExOverflow) << "e = " << e;
  }
  // Just inside the range, and underflow to zero, pass without a fault.
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 4932), X(0x7FFE, 0xD72CB2A95C7EF6CDULL));
  EXPECT_EQ(ScaleByPowerOfTen(kOne, -5119), kPlusZero);
}

TEST_F(ScaleByPowerOfTenTest, MaskedOverflowGivesAnInfinityOfTheOperandsSign) {
  EXPECT_EQ(ScaleByPowerOfTen(kOne, 5119), kPlusInfinity);
  EXPECT_EQ(ScaleByPowerOfTen(kMinusOne, 4933), x87::FpuNegate(kPlusInfinity));
  EXPECT_NE(x87::CurrentFpu().status & x87::kExOverflow, 0);
}

}  // namespace
}  // namespace repair::console

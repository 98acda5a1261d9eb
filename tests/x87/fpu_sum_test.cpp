// The exact sum where its alignment changes: distances at each limit of the
// smaller operand's placement, the sticky bit that decides a tie, carries
// into the next binade, cancellations that empty the high word and the sign
// they leave; and the mean of two doubles, by its inline path and by the
// steps, over the same limits.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "console/fpu_fixture.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_fused.h"
#include "x87/fpu_state.h"

namespace repair::x87 {
namespace {

using console::testing::FaultCaught;

constexpr std::uint16_t kAllMasked = 0x137F;
constexpr std::uint16_t kProgramWord = 0x1332;
constexpr std::uint64_t kOne = Extended::kIntegerBit;
constexpr std::uint16_t kExp1 = Extended::kBias;  // 2^0

Extended Positive(std::uint16_t exponent, std::uint64_t significand) {
  return Extended::Make(false, exponent, significand);
}
Extended Negative(std::uint16_t exponent, std::uint64_t significand) {
  return Extended::Make(true, exponent, significand);
}

struct AddCase {
  const char* name;
  Extended a;
  Extended b;
  Extended sum;
  std::uint16_t flags;
};

// Worked out by hand from the exact sums.
TEST(ExactSum, AlignmentLimitsTiesCarriesAndCancellations) {
  const AddCase cases[] = {
      // 1 + 2^-64 + 2^-127: only the jammed bit lifts the 64-bit tie.
      {"distance 64, sticky decides the tie", Positive(kExp1, kOne), Positive(kExp1 - 64, kOne | 1),
       Positive(kExp1, kOne | 1), kExPrecision},
      // 1 - 2^-64 - 2^-127: one below the exact 1 - 2^-64, and inexact.
      {"distance 64, difference", Positive(kExp1, kOne), Negative(kExp1 - 64, kOne | 1),
       Positive(kExp1 - 1, ~std::uint64_t{0}), kExPrecision},
      // 1 + 2^-63 + 2^-126: the first distance whose lowest bit is jammed.
      {"distance 63", Positive(kExp1, kOne), Positive(kExp1 - 63, kOne | 1),
       Positive(kExp1, kOne | 1), kExPrecision},
      // 1 + 2^-62 + 2^-125: the last distance placed whole.
      {"distance 62", Positive(kExp1, kOne), Positive(kExp1 - 62, kOne | 1),
       Positive(kExp1, kOne | 2), kExPrecision},
      {"distance 125, presence only", Positive(kExp1, kOne), Positive(kExp1 - 125, kOne),
       Positive(kExp1, kOne), kExPrecision},
      {"distance 126, presence only", Positive(kExp1, kOne), Positive(kExp1 - 126, kOne),
       Positive(kExp1, kOne), kExPrecision},
      // 1 - 2^-126 rounds up to 1 again: a carry out of the lower binade.
      {"distance 126, difference carries back", Positive(kExp1, kOne), Negative(kExp1 - 126, kOne),
       Positive(kExp1, kOne), kExPrecision},
      {"distance 127, difference carries back", Negative(kExp1, kOne),
       Positive(kExp1 - 127, kOne | 1), Negative(kExp1, kOne), kExPrecision},
      // (2 - 2^-63) * 2: the sum's own carry into the next binade, exact.
      {"carry of the sum", Positive(kExp1, ~std::uint64_t{0}), Positive(kExp1, ~std::uint64_t{0}),
       Positive(kExp1 + 1, ~std::uint64_t{0}), 0},
      {"carry at distance 1", Positive(kExp1, ~std::uint64_t{0}),
       Positive(kExp1 - 1, ~std::uint64_t{0}), Positive(kExp1 + 1, 0xBFFFFFFFFFFFFFFFULL),
       kExPrecision},
      // (1 + 2^-63) - 1 = 2^-63 and 1 - (1 - 2^-64) = 2^-64: nothing is left
      // in the high word; the sign is the larger operand's.
      {"cancellation at distance 0", Positive(kExp1, kOne | 1), Negative(kExp1, kOne),
       Positive(kExp1 - 63, kOne), 0},
      {"cancellation at distance 0, larger second", Positive(kExp1, kOne),
       Negative(kExp1, kOne | 1), Negative(kExp1 - 63, kOne), 0},
      {"cancellation at distance 1", Negative(kExp1, kOne), Positive(kExp1 - 1, ~std::uint64_t{0}),
       Negative(kExp1 - 64, kOne), 0},
      // 1.5 - 1.25 = 0.25: a cancellation that the high word still holds.
      {"partial cancellation", Negative(kExp1, 0xA000000000000000ULL),
       Positive(kExp1, 0xC000000000000000ULL), Positive(kExp1 - 2, kOne), 0},
  };
  for (const AddCase& c : cases) {
    for (const bool swapped : {false, true}) {
      FpuState state;
      ResetFpu(state, kAllMasked);
      const Extended got = swapped ? FpuAdd(state, c.b, c.a) : FpuAdd(state, c.a, c.b);
      EXPECT_EQ(got, c.sum) << c.name << (swapped ? ", swapped" : "") << ": got " << std::hex
                            << got.sign_exponent << ":" << got.significand;
      EXPECT_EQ(state.status, c.flags) << c.name << (swapped ? ", swapped" : "");
    }
  }
}

// Doubles from their fields.
constexpr std::uint64_t Double(bool sign, std::uint64_t exponent, std::uint64_t fraction) {
  return (std::uint64_t{sign} << 63) | (exponent << 52) | fraction;
}

struct Outcome {
  std::uint64_t bits = 0;
  std::uint16_t status = 0;
  bool faulted = false;
  std::uint16_t condition = 0;
};

class MeanOfDoubles : public console::testing::FpuTest {
 protected:
  template <typename Mean>
  static Outcome Run(std::uint16_t control, Mean mean) {
    FpuState& state = CurrentFpu();
    ResetFpu(state, control);
    Outcome outcome;
    try {
      outcome.bits = mean(state);
    } catch (const FaultCaught& fault) {
      outcome.faulted = true;
      outcome.condition = fault.condition;
    }
    outcome.status = state.status;
    return outcome;
  }
  static std::uint64_t Steps(FpuState& state, std::uint64_t a, std::uint64_t b) {
    constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
    return FpuToDouble(
        state, FpuMultiply(state, FpuAdd(state, FpuFromDouble(state, a), FpuFromDouble(state, b)),
                           kOneHalf));
  }
};

// The 64-bit rounding first, then the 53-bit one, worked out by hand.
TEST_F(MeanOfDoubles, RoundsTheSumTwice) {
  struct Case {
    const char* name;
    std::uint64_t a;
    std::uint64_t b;
    std::uint64_t mean;
  };
  constexpr std::uint64_t kOneBits = Double(false, 1023, 0);
  const Case cases[] = {
      // 1 + 2^-53 + 2^-64: a 64-bit tie, to even, then a 53-bit tie, to even.
      {"two ties", kOneBits, Double(false, 1023 - 53, std::uint64_t{1} << 41),
       Double(false, 1022, 0)},
      // ... + 2^-105 lifts the first tie, and the second rounding goes up.
      {"sticky under the first tie", kOneBits,
       Double(false, 1023 - 53, (std::uint64_t{1} << 41) | 1), Double(false, 1022, 1)},
      // 1 + 2^-53 + 2^-63: exact in 64 bits, above the 53-bit tie.
      {"above the second tie", kOneBits, Double(false, 1023 - 53, std::uint64_t{1} << 42),
       Double(false, 1022, 1)},
      // 1 - 2^-53 - 2^-64 - 2^-105: to 1 - 2^-53 - 2^-64, then 1 - 2^-53.
      {"difference below the tie", kOneBits, Double(true, 1023 - 53, (std::uint64_t{1} << 41) | 1),
       Double(false, 1021, (std::uint64_t{1} << 52) - 1)},
      // 1 - 2^-63 - 2^-115 rounds to 1 - 2^-63, which the store carries to 1.
      {"difference carried back by the store", kOneBits, Double(true, 1023 - 63, 1),
       Double(false, 1022, 0)},
  };
  for (const Case& c : cases) {
    for (const bool swapped : {false, true}) {
      const std::uint64_t a = swapped ? c.b : c.a;
      const std::uint64_t b = swapped ? c.a : c.b;
      const Outcome fast =
          Run(kProgramWord, [&](FpuState& s) { return FpuMeanOfDoubles(s, a, b); });
      const Outcome steps = Run(kProgramWord, [&](FpuState& s) { return Steps(s, a, b); });
      EXPECT_EQ(fast.bits, c.mean) << c.name << std::hex << ": got 0x" << fast.bits;
      EXPECT_EQ(steps.bits, c.mean) << c.name << std::hex << ": got 0x" << steps.bits;
      EXPECT_EQ(fast.status, kExPrecision) << c.name;
      EXPECT_EQ(steps.status, kExPrecision) << c.name;
    }
  }
}

// Pairs at every limit of the sum, both orders and every sign, under the
// program's word, all masked, and precision unmasked (the inline path must
// decline, so that the steps fault): bits, flags and fault as the steps'.
TEST_F(MeanOfDoubles, InlinePathGivesTheStepsResultAtTheSumsLimits) {
  const std::uint64_t distances[] = {0,  1,  2,  8,  9,  10, 11,  12,  52,  53,  54,
                                     61, 62, 63, 64, 65, 66, 124, 125, 126, 127, 400};
  const std::uint64_t fractions[] = {0,
                                     1,
                                     (std::uint64_t{1} << 52) - 1,
                                     std::uint64_t{1} << 51,
                                     (std::uint64_t{1} << 51) | 1,
                                     0x5555555555555ULL};
  // Near the top (sums beyond the double range), the middle, and the bottom
  // (means below the normal range).
  const std::uint64_t exponents[] = {2046, 1023, 600, 1 + 127, 60, 2};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const std::uint64_t exponent : exponents) {
    for (const std::uint64_t distance : distances) {
      if (distance >= exponent) continue;
      for (const std::uint64_t fa : fractions) {
        for (const std::uint64_t fb : fractions) {
          for (const unsigned signs : {0U, 1U, 2U, 3U}) {
            const std::uint64_t a = Double((signs & 1U) != 0, exponent, fa);
            const std::uint64_t b = Double((signs & 2U) != 0, exponent - distance, fb);
            pairs.emplace_back(a, b);
            pairs.emplace_back(b, a);
          }
        }
      }
    }
  }
  // Operands the inline path must leave to the steps, beside normal ones.
  const std::uint64_t rare_operands[] = {0,
                                         Double(true, 0, 0),
                                         1,
                                         Double(true, 0, (std::uint64_t{1} << 52) - 1),
                                         Double(false, 2047, 0),
                                         Double(true, 2047, 0),
                                         Double(false, 2047, 1) | (std::uint64_t{1} << 51)};
  const std::uint64_t normals[] = {Double(false, 1023, 0),
                                   Double(true, 1024, std::uint64_t{1} << 51),
                                   Double(false, 2046, 1), Double(true, 1, 0), Double(false, 1, 5)};
  for (const std::uint64_t rare : rare_operands) {
    for (const std::uint64_t normal : normals) {
      pairs.emplace_back(rare, normal);
      pairs.emplace_back(normal, rare);
    }
  }
  for (const std::uint16_t control : {kProgramWord, kAllMasked, std::uint16_t{0x1300}}) {
    for (const auto& pair : pairs) {
      const std::uint64_t a = pair.first;
      const std::uint64_t b = pair.second;
      const Outcome fast = Run(control, [&](FpuState& s) { return FpuMeanOfDoubles(s, a, b); });
      const Outcome steps = Run(control, [&](FpuState& s) { return Steps(s, a, b); });
      ASSERT_EQ(fast.faulted, steps.faulted)
          << std::hex << "0x" << a << " 0x" << b << ", control 0x" << control;
      ASSERT_EQ(fast.condition, steps.condition) << std::hex << "0x" << a << " 0x" << b;
      ASSERT_EQ(fast.status, steps.status)
          << std::hex << "0x" << a << " 0x" << b << ", control 0x" << control;
      if (!fast.faulted) {
        ASSERT_EQ(fast.bits, steps.bits)
            << std::hex << "0x" << a << " 0x" << b << ", control 0x" << control;
      }
    }
  }
}

}  // namespace
}  // namespace repair::x87

// Hand-picked results of the emulated unit by category; these also run where
// no native x87 is there to compare with.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "x87/fpu.h"

namespace repair::x87 {
namespace {

// The low six bits, 0x3F, mask all six exceptions, so each operation returns its default result
// and only sets flags.
constexpr std::uint16_t kAllMasked = 0x133F;

// Takes the sign and exponent first, the reverse of the order in which Extended is initialized, so
// a case reads from the high bits down. Nothing is normalized, which lets the tables hold
// unnormals and pseudo-infinities.
constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

enum class Op { kAdd, kSubtract, kMultiply, kDivide };

// One row: the operands, the exact encoding expected and the complete set of flags, so 0 means
// that no flag may be raised.
struct BinaryCase {
  const char* name;
  Op op;
  Extended a;
  Extended b;
  Extended expected;
  std::uint16_t flags;
};

Extended Apply(FpuState& state, Op op, Extended a, Extended b) {
  switch (op) {
    case Op::kAdd:
      return FpuAdd(state, a, b);
    case Op::kSubtract:
      return FpuSubtract(state, a, b);
    case Op::kMultiply:
      return FpuMultiply(state, a, b);
    case Op::kDivide:
      return FpuDivide(state, a, b);
  }
  return Extended{};
}

constexpr Extended kOne = X(0x3FFF, 0x8000000000000000ULL);
constexpr Extended kThree = X(0x4000, 0xC000000000000000ULL);
// Infinity has the integer bit set and the rest of the significand zero; without that bit, 0x7FFF
// gives the refused pseudo-infinity of the table.
constexpr Extended kInfinity = X(0x7FFF, 0x8000000000000000ULL);
constexpr Extended kDefaultNaN = X(0xFFFF, 0xC000000000000000ULL);
constexpr Extended kSmallestNormal = X(0x0001, 0x8000000000000000ULL);

// Significands just above 1 are 2^-63 apart. Adding 2^-64 is half a step and ties to the even 1;
// adding 3 * 2^-64 is a step and a half and ties up to the even one ending in 2. Just below 1 the
// spacing is 2^-64, so 1 - 2^-64 is exact and 1 - 2^-65 is a tie. Of two NaNs a quiet one wins
// over a signalling one, then the larger significand, then the positive sign. In the last row
// 0x3FFF - 62 = 0x3FC1.
const BinaryCase kBinaryCases[] = {
    // Round to even.
    {"1 + 2^-64 ties down to 1", Op::kAdd, kOne, X(0x3FBF, 0x8000000000000000ULL), kOne,
     kExPrecision},
    {"1 + 3 * 2^-64 ties up", Op::kAdd, kOne, X(0x3FC0, 0xC000000000000000ULL),
     X(0x3FFF, 0x8000000000000002ULL), kExPrecision},
    {"1 - 2^-65 rounds back to 1", Op::kSubtract, kOne, X(0x3FBE, 0x8000000000000000ULL), kOne,
     kExPrecision},
    {"1 - 2^-64 is exact", Op::kSubtract, kOne, X(0x3FBF, 0x8000000000000000ULL),
     X(0x3FFE, 0xFFFFFFFFFFFFFFFFULL), 0},
    {"1 / 3", Op::kDivide, kOne, kThree, X(0x3FFD, 0xAAAAAAAAAAAAAAABULL), kExPrecision},
    // Carries into the next binade.
    {"carry out of the significand", Op::kAdd, X(0x3FFF, 0xFFFFFFFFFFFFFFFFULL),
     X(0x3FBF, 0x8000000000000000ULL), X(0x4000, 0x8000000000000000ULL), kExPrecision},
    {"square of all ones", Op::kMultiply, X(0x3FFF, 0xFFFFFFFFFFFFFFFFULL),
     X(0x3FFF, 0xFFFFFFFFFFFFFFFFULL), X(0x4000, 0xFFFFFFFFFFFFFFFEULL), kExPrecision},
    // Signs of zero under round to nearest.
    {"x - x is +0", Op::kSubtract, kThree, kThree, X(0x0000, 0), 0},
    {"-0 + -0 is -0", Op::kAdd, X(0x8000, 0), X(0x8000, 0), X(0x8000, 0), 0},
    {"-0 - +0 is -0", Op::kSubtract, X(0x8000, 0), X(0x0000, 0), X(0x8000, 0), 0},
    {"-0 + +0 is +0", Op::kAdd, X(0x8000, 0), X(0x0000, 0), X(0x0000, 0), 0},
    {"-3 * 0 is -0", Op::kMultiply, X(0xC000, 0xC000000000000000ULL), X(0x0000, 0), X(0x8000, 0),
     0},
    {"0 / -3 is -0", Op::kDivide, X(0x0000, 0), X(0xC000, 0xC000000000000000ULL), X(0x8000, 0), 0},
    // Infinities and NaNs.
    {"inf - inf", Op::kSubtract, kInfinity, kInfinity, kDefaultNaN, kExInvalid},
    {"inf / inf", Op::kDivide, kInfinity, FpuNegate(kInfinity), kDefaultNaN, kExInvalid},
    {"0 / 0", Op::kDivide, X(0x8000, 0), X(0x0000, 0), kDefaultNaN, kExInvalid},
    {"-1 / 0", Op::kDivide, FpuNegate(kOne), X(0x0000, 0), FpuNegate(kInfinity), kExZeroDivide},
    {"3 / inf", Op::kDivide, kThree, FpuNegate(kInfinity), X(0x8000, 0), 0},
    {"signalling NaN is quieted", Op::kAdd, X(0x7FFF, 0x8000000000000001ULL), kOne,
     X(0x7FFF, 0xC000000000000001ULL), kExInvalid},
    {"quiet NaN beats signalling", Op::kMultiply, X(0x7FFF, 0xBFFFFFFFFFFFFFFFULL),
     X(0xFFFF, 0xC000000000000001ULL), X(0xFFFF, 0xC000000000000001ULL), kExInvalid},
    {"larger significand of two", Op::kDivide, X(0xFFFF, 0xC000000000000002ULL),
     X(0x7FFF, 0xC000000000000001ULL), X(0xFFFF, 0xC000000000000002ULL), 0},
    {"equal significands: the positive", Op::kSubtract, X(0xFFFF, 0xC000000000000005ULL),
     X(0x7FFF, 0xC000000000000005ULL), X(0x7FFF, 0xC000000000000005ULL), 0},
    {"NaN is not negated by subtraction", Op::kSubtract, kOne, X(0x7FFF, 0xC000000000000009ULL),
     X(0x7FFF, 0xC000000000000009ULL), 0},
    {"unnormal is refused", Op::kAdd, X(0x3FFF, 0x4000000000000000ULL), kOne, kDefaultNaN,
     kExInvalid},
    {"pseudo-infinity is refused", Op::kMultiply, X(0x7FFF, 0), kOne, kDefaultNaN, kExInvalid},
    // Overflow, underflow and denormal operands.
    {"overflow gives infinity", Op::kMultiply, X(0x7FFE, 0x8000000000000000ULL),
     X(0x4000, 0x8000000000000000ULL), kInfinity, kExOverflow | kExPrecision},
    {"exact subnormal difference", Op::kSubtract, kSmallestNormal, X(0x0000, 1),
     X(0x0000, 0x7FFFFFFFFFFFFFFFULL), kExDenormal},
    {"subnormal quotient rounds", Op::kDivide, kSmallestNormal, kThree,
     X(0x0000, 0x2AAAAAAAAAAAAAABULL), kExUnderflow | kExPrecision},
    {"product below every subnormal", Op::kMultiply, kSmallestNormal,
     X(0x3F00, 0x8000000000000000ULL), X(0x0000, 0), kExUnderflow | kExPrecision},
    {"pseudo-denormal is valued with exponent 1", Op::kAdd, X(0x0000, 0x8000000000000000ULL),
     X(0x0000, 0), kSmallestNormal, kExDenormal},
    {"2^-16445 * 2^16383 = 2^-62", Op::kMultiply, X(0x0000, 1), X(0x7FFE, 0x8000000000000000ULL),
     X(0x3FC1, 0x8000000000000000ULL), kExDenormal},
};

TEST(FpuArithmetic, HandPickedResults) {
  for (const BinaryCase& c : kBinaryCases) {
    // A new state for each row, since flags accumulate and a bit left by one row would show up in
    // the next.
    FpuState state;
    ResetFpu(state, kAllMasked);
    const Extended got = Apply(state, c.op, c.a, c.b);
    EXPECT_EQ(got, c.expected) << c.name << ": got " << std::hex << got.sign_exponent << ":"
                               << got.significand;
    EXPECT_EQ(state.status, c.flags) << c.name;
  }
}

TEST(FpuArithmetic, RoundToIntegerTiesToEven) {
  // The exponent decides where the fraction bits start. With 0x403D the last significand bit is
  // worth 0.5, so all ones is 2^63 - 0.5, a tie that goes up to the even 2^63. With 0x403E the
  // last bit is worth 1 and nothing is left to round. The negative denormal becomes -0 and raises
  // the denormal flag beside precision.
  struct Case {
    Extended value;
    Extended expected;
    std::uint16_t flags;
  } const cases[] = {
      {X(0x4000, 0xA000000000000000ULL), X(0x4000, 0x8000000000000000ULL),
       kExPrecision},  // 2.5 -> 2
      {X(0x4000, 0xE000000000000000ULL), X(0x4001, 0x8000000000000000ULL),
       kExPrecision},                                                  // 3.5 -> 4
      {X(0xBFFE, 0x8000000000000000ULL), X(0x8000, 0), kExPrecision},  // -0.5 -> -0
      {X(0x3FFE, 0x8000000000000001ULL), kOne, kExPrecision},          // just above 0.5
      {X(0x403D, 0xFFFFFFFFFFFFFFFFULL), X(0x403E, 0x8000000000000000ULL),
       kExPrecision},  // 2^63 - 0.5 -> 2^63
      {X(0x403E, 0xFFFFFFFFFFFFFFFFULL), X(0x403E, 0xFFFFFFFFFFFFFFFFULL), 0},  // integral already
      {X(0x8000, 0x0000000000000005ULL), X(0x8000, 0), kExDenormal | kExPrecision},
      {X(0x4000, 0xC000000000000000ULL), kThree, 0},
  };
  for (const Case& c : cases) {
    FpuState state;
    ResetFpu(state, kAllMasked);
    EXPECT_EQ(FpuRoundToInteger(state, c.value), c.expected)
        << std::hex << c.value.sign_exponent << ":" << c.value.significand;
    EXPECT_EQ(state.status, c.flags)
        << std::hex << c.value.sign_exponent << ":" << c.value.significand;
  }
}

// The comparisons share one state, so their order matters: the flag checks rely on what has
// accumulated by then.
TEST(FpuArithmetic, CompareOrdersSignedValues) {
  FpuState state;
  ResetFpu(state, kAllMasked);
  EXPECT_EQ(FpuCompare(state, X(0x8000, 0), X(0x0000, 0)), FpuOrder::kEqual);
  EXPECT_EQ(FpuCompare(state, FpuNegate(kInfinity), X(0xFFFE, 0xFFFFFFFFFFFFFFFFULL)),
            FpuOrder::kLess);
  EXPECT_EQ(FpuCompare(state, FpuNegate(kOne), FpuNegate(kThree)), FpuOrder::kGreater);
  EXPECT_EQ(FpuCompare(state, X(0x8000, 1), X(0x0000, 0)), FpuOrder::kLess);
  // Only the subnormal operand in the comparison above has raised anything; signed zeros, infinity
  // and normal values leave the status clear.
  EXPECT_EQ(state.status, kExDenormal);
  // A pseudo-denormal equals the smallest normal.
  EXPECT_EQ(FpuCompare(state, X(0x0000, 0x8000000000000000ULL), kSmallestNormal), FpuOrder::kEqual);
  // Even a quiet NaN raises invalid here, so this comes after the check that expects the denormal
  // flag alone.
  EXPECT_EQ(FpuCompare(state, kOne, X(0x7FFF, 0xC000000000000000ULL)), FpuOrder::kUnordered);
  EXPECT_EQ(state.status, kExDenormal | kExInvalid);
}

TEST(FpuArithmetic, IntegerConversionsAreExact) {
  EXPECT_EQ(FpuFromUint64(0), X(0x0000, 0));
  EXPECT_EQ(FpuFromUint64(~std::uint64_t{0}), X(0x403E, 0xFFFFFFFFFFFFFFFFULL));
  // 10 is binary 1010 with its top bit at 3: the exponent is 0x3FFF + 3 = 0x4002, and shifting
  // left by 60 gives 0xA000000000000000.
  EXPECT_EQ(FpuFromUint64(10), X(0x4002, 0xA000000000000000ULL));
  // Written as a subtraction because 2147483648 does not fit an int. The magnitude 2^31 has no
  // positive int32 counterpart; the result has the sign bit over 0x3FFF + 31 = 0x401E.
  EXPECT_EQ(FpuFromInt32(-2147483647 - 1), X(0xC01E, 0x8000000000000000ULL));
  EXPECT_EQ(FpuFromInt32(-3), FpuNegate(kThree));
  EXPECT_EQ(FpuIntegralToUint64(X(0x403E, 0xFFFFFFFFFFFFFFFFULL)), ~std::uint64_t{0});
  EXPECT_EQ(FpuIntegralToUint64(kThree), 3U);
  EXPECT_EQ(FpuIntegralToUint64(X(0x0000, 0)), 0U);
}

TEST(FpuState, EachThreadHasItsOwnState) {
  FpuState* main_state = &CurrentFpu();
  FpuState* other_state = nullptr;
  // The join completes the write to other_state before it is read. Only the address is used
  // afterwards, as the thread has ended.
  std::thread([&other_state] { other_state = &CurrentFpu(); }).join();
  EXPECT_NE(main_state, other_state);
  // Asking again on the same thread gives the same object, so its flags persist between calls.
  EXPECT_EQ(&CurrentFpu(), main_state);
}

}  // namespace
}  // namespace repair::x87

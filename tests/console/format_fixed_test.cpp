/*
 * Checks the text FormatFixed gives for extended values and, one level down, the steps that build
 * it: scaling to a decimal mantissa, cutting that into digits, and splitting an integer at eight
 * digits. Most tests run a table of bit patterns through Widen and Format and compare with literal
 * texts; two use seeded random values against plain integer arithmetic. The fixture puts the
 * thread's unit under the program's control word for each test and puts the previous state back
 * afterwards, so a case that raises an unmasked exception cannot pass unnoticed.
 */
#include "console/format_fixed.h"

#include "console/fixed_digits.h"
#include "console/fixed_writers.h"
#include "console/scale_decimal.h"

#include <bit>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "x87/fpu.h"
#include "x87/fpu_state.h"
#include "x87/uint128.h"

namespace repair::console {
namespace {

using x87::Extended;

// Lets the tables mix decimal literals with raw patterns such as infinities, NaNs and exact
// boundaries in one integer column.
constexpr std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

// The program's control word: invalid, zero-divide and overflow unmasked, so a
// fault raised while formatting ends the test program.
constexpr std::uint16_t kProgramControlWord = 0x1332;

class FormatFixedTest : public ::testing::Test {
 protected:
  // The copy has to be taken before the reset, since TearDown writes it back whole, control word
  // and status flags included.
  void SetUp() override {
    saved_ = x87::CurrentFpu();
    x87::ResetFpu(x87::CurrentFpu(), kProgramControlWord);
  }
  void TearDown() override { x87::CurrentFpu() = saved_; }

  // Takes the pattern, not a double, so that NaN payloads and signs reach the unit unchanged.
  // Widening a finite double is exact, so later rounding belongs to the formatter alone.
  static Extended Widen(std::uint64_t double_bits) {
    return x87::FpuFromDouble(x87::CurrentFpu(), double_bits);
  }
  static std::string Format(Extended value, std::int32_t width, std::int32_t decimals) {
    FixedText text;
    // A byte that is counted in the length but was left unwritten shows up as '#' in the
    // comparison.
    text.fill('#');
    const std::uint32_t length = FormatFixed(value, width, decimals, text);
    EXPECT_LE(length, kFixedTextSize);
    return std::string(text.data(), length);
  }

 private:
  x87::FpuState saved_;
};

// One row: the name is only printed on a failure, bits is the double's pattern, and text is the
// expected output at width 0 with 2 decimals.
struct DoubleCase {
  const char* name;
  std::uint64_t bits;
  const char* text;
};

// Width 0 and 2 decimals, as the driver prints every value.
TEST_F(FormatFixedTest, DriverFormatOfDoubles) {
  // Ties are judged on the stored double: 0.125 is exact and goes up, 2.675 is stored as
  // 2.67499999999999982 and goes down. 0.015 is stored as 0.01499999999999999944, yet gives 0.02,
  // because at 17 decimals it already reads 0.01500000000000000. Large values keep 18 significant
  // digits, or 19 when the scaled mantissa is 10 or more, then zeros: 1e23 is stored as
  // 99999999999999991611392 and prints 99999999999999991600000.00. The exponent form keeps a blank
  // where a minus would stand.
  const DoubleCase cases[] = {
      {"0", Bits(0.0), "0.00"},
      {"-0", Bits(-0.0), "-0.00"},
      {"0.5", Bits(0.5), "0.50"},
      {"0.125 tie goes up", Bits(0.125), "0.13"},
      {"0.375 tie goes up", Bits(0.375), "0.38"},
      {"-1.125 tie away from zero", Bits(-1.125), "-1.13"},
      {"2.675 below the tie", Bits(2.675), "2.67"},
      {"1.005 below the tie", Bits(1.005), "1.00"},
      {"0.995 rounded at the 17th place first", Bits(0.995), "1.00"},
      {"0.015", Bits(0.015), "0.02"},
      {"9.995", Bits(9.995), "9.99"},
      {"99.995 carries into the lead slot", Bits(99.995), "100.00"},
      {"9.996 carries to 10", Bits(9.996), "10.00"},
      {"-0.004", Bits(-0.004), "-0.00"},
      {"-0.005", Bits(-0.005), "-0.01"},
      {"1e-300", Bits(1e-300), "0.00"},
      {"-1e-300", Bits(-1e-300), "-0.00"},
      {"3.14159", Bits(3.14159), "3.14"},
      {"-1234.5678", Bits(-1234.5678), "-1234.57"},
      {"123456789.987654321", Bits(123456789.987654321), "123456789.99"},
      {"1000000000000000.3", Bits(1000000000000000.3), "1000000000000000.25"},
      {"2^53 + 1", Bits(9007199254740993.0), "9007199254740992.00"},
      {"1e20", Bits(1e20), "100000000000000000000.00"},
      {"1e23", Bits(1e23), "99999999999999991600000.00"},
      {"1e35", Bits(1e35), "99999999999999996900000000000000000.00"},
      {"1e36", Bits(1e36), "1000000000000000042000000000000000000.00"},
      {"largest double below 2^120", 0x476FFFFFFFFFFFFFULL,
       "1329227995784915725000000000000000000.00"},
      {"2^120", 0x4770000000000000ULL, " 1.3E+0036"},
      {"2e36", Bits(2e36), " 2.0E+0036"},
      {"-4.5e36", Bits(-4.5e36), "-4.5E+0036"},
      {"1e300", Bits(1e300), " 1.0E+0300"},
      {"1.26e300", Bits(1.26e300), " 1.3E+0300"},
      {"1.5e300", Bits(1.5e300), " 1.5E+0300"},
      {"largest double", 0x7FEFFFFFFFFFFFFFULL, " 1.8E+0308"},
      {"+inf", 0x7FF0000000000000ULL, "+Inf"},
      {"-inf", 0xFFF0000000000000ULL, "-Inf"},
      {"quiet nan", 0x7FF8000000000000ULL, "Nan"},
      {"negative quiet nan", 0xFFF8000000000000ULL, "Nan"},
      {"smallest subnormal", 0x0000000000000001ULL, "0.00"},
  };
  for (const DoubleCase& c : cases) {
    EXPECT_EQ(Format(Widen(c.bits), 0, 2), c.text) << c.name;
  }
  // The status flags are sticky, so one look after the loop covers the whole table, with
  // infinities and quiet NaNs among its inputs.
  EXPECT_EQ(x87::CurrentFpu().status & (x87::kExInvalid | x87::kExZeroDivide | x87::kExOverflow),
            0);
}

// Like DoubleCase, but each row also carries its own width and decimal count.
struct WidthCase {
  const char* name;
  std::uint64_t bits;
  std::int32_t width;
  std::int32_t decimals;
  const char* text;
};

// Negative decimals select the exponent form, whose digit count d is the width less 8, held to
// 2..18. The 8 are the sign slot, the point and the six characters of the exponent: width 12 gives
// d = 4 and "-3.142E+0000", exactly 12 characters. Above width 26 d stays at 18 and blanks fill
// the rest; below width 10 the text is longer than the width asked for.
TEST_F(FormatFixedTest, OtherWidthsAndDecimalCounts) {
  const WidthCase cases[] = {
      {"padded", Bits(3.14159), 8, 2, "    3.14"},
      {"no decimals", Bits(3.14159), 0, 0, "3"},
      {"no decimals, tie up", Bits(2.5), 0, 0, "3"},
      {"no decimals, negative tie", Bits(-3.5), 0, 0, "-4"},
      {"no decimals, carry", Bits(9.5), 0, 0, "10"},
      {"exponent form, d clamped to 2", Bits(3.14159), 0, -1, " 3.1E+0000"},
      {"exponent form, width 12", Bits(-3.14159), 12, -1, "-3.142E+0000"},
      {"exponent form, width 20", Bits(1234.5678), 20, -1, " 1.23456780000E+0003"},
      {"exponent form, negative exponent", Bits(0.000123), 0, -1, " 1.2E-0004"},
      {"exponent form, no carry", Bits(9.94), 10, -1, " 9.9E+0000"},
      {"exponent form, carry to the next power", Bits(99.5), 10, -1, " 1.0E+0002"},
      {"exponent form of zero", Bits(0.0), 0, -1, " 0.0E+0000"},
      {"exponent form, d clamped to 18", Bits(12.5), 30, -1, "     1.25000000000000000E+0001"},
      {"infinity padded, decimals ignored", 0x7FF0000000000000ULL, 6, 2, "  +Inf"},
      {"nan padded", 0x7FF8000000000000ULL, 5, -1, "  Nan"},
      {"width 8 gives d = 2 in exponent form", Bits(3.14159), 8, -1, " 3.1E+0000"},
      {"width 26 gives d = 18", Bits(1.0 / 3.0), 26, -1, " 3.33333333333333315E-0001"},
      {"width 27 also gives d = 18", Bits(1.0 / 3.0), 27, -1, "  3.33333333333333315E-0001"},
      {"most negative width", Bits(-2.5), INT_MIN, -1, "-2.5E+0000"},
      {"most negative decimals", Bits(2.5), 0, INT_MIN, " 2.5E+0000"},
      {"negative width in fixed form", Bits(2.5), -7, 1, "2.5"},
      {"2^120 takes the exponent form for any decimals", 0x4770000000000000ULL, 0, 0, " 1.3E+0036"},
      {"exponent form of the largest double with 18 digits", 0x7FEFFFFFFFFFFFFFULL, 26, -1,
       " 1.79769313486231571E+0308"},
  };
  for (const WidthCase& c : cases) {
    EXPECT_EQ(Format(Widen(c.bits), c.width, c.decimals), c.text) << c.name;
  }
}

TEST_F(FormatFixedTest, DecimalsAndWidthAreClamped) {
  const Extended half = Widen(Bits(0.5));
  // 216 decimals in all, the 5 and 215 zeros. That is the most a text of 255 characters can hold
  // beside a sign, 37 integer digits and the point: 255 - 39 = 216.
  const std::string half_216 = std::string("0.5").append(215, '0');
  EXPECT_EQ(Format(half, 0, 216), half_216);
  EXPECT_EQ(Format(half, 0, 217), half_216);
  EXPECT_EQ(Format(half, 0, INT_MAX), half_216);

  const Extended one = Widen(Bits(1.0));
  // 251 blanks and the four characters of "1.00" make 255, the cap that larger widths fall back
  // to.
  const std::string one_255 = std::string(251, ' ') + "1.00";
  EXPECT_EQ(Format(one, 255, 2), one_255);
  EXPECT_EQ(Format(one, 256, 2), one_255);
  EXPECT_EQ(Format(one, INT_MAX, 2), one_255);
  // Infinities take another path to their text, but the same width cap holds there.
  EXPECT_EQ(Format(Widen(0xFFF0000000000000ULL), 300, 2), std::string(251, ' ') + "-Inf");

  // The longest fixed text: "-", 37 integer digits, ".", 216 decimals.
  const Extended below_2_120 = Extended::Make(true, Extended::kBias + 119, ~std::uint64_t{0});
  const std::string longest = Format(below_2_120, 0, 216);
  EXPECT_EQ(longest, std::string("-1329227995784915873000000000000000000.").append(216, '0'));
  EXPECT_EQ(longest.size(), 255U);
}

// The switch to the exponent form sits at 2^120 exactly, in extended precision too.
TEST_F(FormatFixedTest, BoundaryAt2To120) {
  // The largest extended value under the limit, 2^120 - 2^56. Its integer part shows 19 digits
  // before the zeros, since its scaled mantissa is about 13.29.
  const Extended below = Extended::Make(false, Extended::kBias + 119, ~std::uint64_t{0});
  const Extended at = Extended::Make(false, Extended::kBias + 120, Extended::kIntegerBit);
  const Extended above = Extended::Make(false, Extended::kBias + 120, Extended::kIntegerBit | 1);
  EXPECT_EQ(Format(below, 0, 2), "1329227995784915873000000000000000000.00");
  EXPECT_EQ(Format(at, 0, 2), " 1.3E+0036");
  EXPECT_EQ(Format(above, 0, 2), " 1.3E+0036");
  EXPECT_EQ(Format(x87::FpuNegate(at), 0, 2), "-1.3E+0036");
  // The width, not the decimals, sets the digits of the exponent form: 30 - 8 caps at 18.
  EXPECT_EQ(Format(at, 30, 2), "     1.32922799578491587E+0036");
}

// Both ends need all four exponent digits. The subnormal has exponent field 0 and only the lowest
// significand bit set, which is 2^-16445, about 3.6E-4951; in fixed form it rounds to zero but
// keeps its minus sign.
TEST_F(FormatFixedTest, ExtendedRangeEnds) {
  const Extended largest = Extended::Make(false, 0x7FFE, ~std::uint64_t{0});
  const Extended smallest_normal = Extended::Make(false, 1, Extended::kIntegerBit);
  const Extended smallest_subnormal = Extended::Make(true, 0, 1);
  EXPECT_EQ(Format(largest, 0, 2), " 1.2E+4932");
  EXPECT_EQ(Format(smallest_normal, 0, -1), " 3.4E-4932");
  EXPECT_EQ(Format(smallest_subnormal, 0, -1), "-3.6E-4951");
  EXPECT_EQ(Format(smallest_subnormal, 0, 2), "-0.00");
}

// Only an exact infinity pattern is an infinity; every other all-ones exponent is "Nan".
TEST_F(FormatFixedTest, InfinityAndNanPatterns) {
  EXPECT_EQ(Format(Extended::Make(false, 0x7FFF, Extended::kIntegerBit), 0, 2), "+Inf");
  EXPECT_EQ(Format(Extended::Make(true, 0x7FFF, Extended::kIntegerBit), 0, 2), "-Inf");
  EXPECT_EQ(Format(Extended::Make(false, 0x7FFF, Extended::kIntegerBit | 1), 0, 2), "Nan");
  EXPECT_EQ(Format(Extended::Make(true, 0x7FFF, 0xC000000000000000ULL), 0, 2), "Nan");
  EXPECT_EQ(Format(Extended::Make(false, 0x7FFF, 0), 0, 2), "Nan");  // pseudo-infinity
}

// Unnormals are no numbers to the unit: text, not an invalid-operation fault.
// A pseudo-denormal is a number, equal to the smallest normal.
TEST_F(FormatFixedTest, UnsupportedPatternsGiveTextWithoutAFault) {
  // A nonzero exponent field with the integer bit clear makes an unnormal, whatever the other
  // significand bits are. The next rows show that padding applies to this text as well, and that
  // an all-zero significand does not turn the pattern into a zero.
  EXPECT_EQ(Format(Extended::Make(false, 0x3FFF, 0x4000000000000000ULL), 0, 2), "Nan");
  EXPECT_EQ(Format(Extended::Make(true, 0x4005, 0x4000000000000000ULL), 4, -1), " Nan");
  EXPECT_EQ(Format(Extended::Make(false, 1, 0), 0, 2), "Nan");
  EXPECT_EQ(Format(Extended::Make(false, 0, Extended::kIntegerBit), 0, -1), " 3.4E-4932");
}

// The scaled mantissa lies in [1, 16), not [1, 10), so the exponent can be one less than in usual
// scientific notation: 15.5 stays at exponent 0, 16.0 becomes 1.6 with exponent 1, and 1e300 is
// held as about 10 with exponent 299. Code that uses the mantissa must therefore expect a tens
// digit.
TEST_F(FormatFixedTest, ScaleDecimalEndsWithBinaryExponentZeroToThree) {
  struct Case {
    std::uint64_t bits;
    std::int32_t exponent;
  };
  const Case cases[] = {
      {Bits(0.0), 0},     {Bits(1.0), 0},   {Bits(15.5), 0},
      {Bits(16.0), 1},    {Bits(0.5), -1},  {Bits(1e-300), -301},
      {Bits(1e300), 299}, {Bits(1e23), 22}, {0x4770000000000000ULL, 36},
  };
  for (const Case& c : cases) {
    const DecimalScaled scaled = ScaleDecimal(Widen(c.bits));
    EXPECT_EQ(scaled.exponent, c.exponent) << std::hex << c.bits;
    // Zero has no leading bit to place in the range, so only its exponent is checked.
    if (c.bits != 0) {
      const std::int32_t e = x87::FpuBinaryExponent(scaled.mantissa);
      EXPECT_TRUE(e >= 0 && e <= 3) << std::hex << c.bits;
    }
  }
}

// The first character is the lead slot, for a tens digit or a carry, and the requested places
// follow it, so p places give p + 1 characters. The digit after the last kept place decides the
// rounding: 1.5 at one place gives "02". From place 18 on there is no further digit to round by,
// and the places beyond are filled with zeros.
TEST_F(FormatFixedTest, MakeDigitsRoundsHalfUpOnlyBelowPlace18) {
  DigitString digits;
  // 1.5 * 10^17 = 150000000000000000: places 1..18 "150000000000000000".
  MakeDigits(ScaledDigits(Widen(Bits(1.5))), 1, digits);
  EXPECT_EQ(std::string(digits.data(), 2), "02");
  MakeDigits(ScaledDigits(Widen(Bits(1.5))), 20, digits);
  EXPECT_EQ(std::string(digits.data(), 21), "015000000000000000000");
  // 12.5: the lead slot holds the tens.
  MakeDigits(ScaledDigits(Widen(Bits(12.5))), 2, digits);
  EXPECT_EQ(std::string(digits.data(), 3), "125");
  MakeDigits(ScaledDigits(Widen(Bits(12.5))), 1, digits);
  EXPECT_EQ(std::string(digits.data(), 2), "13");
  // 9.999...: the carry runs into the lead slot.
  MakeDigits(ScaledDigits(Widen(Bits(9.9999))), 3, digits);
  EXPECT_EQ(std::string(digits.data(), 4), "1000");
  // The largest double below 16 gives the largest scaled integer, still 19 digits with a 1 in
  // front, so one lead slot is enough.
  EXPECT_EQ(ScaledDigits(Widen(Bits(15.999999999999998))), 1599999999999999822ULL);
}

// The split of the fast writer's integer part at eight digits, and the digit
// bytes of each part, in the form this build has (32-bit words where it
// lacks 64-bit ones): where the quotient's estimate falls one short (a small
// remainder under a large quotient), at the 32-bit boundaries of the value,
// and at the ends of the range.
TEST(EightDigits, SplitAndDigitBytesAtTheBoundaries) {
  const auto expect_split = [](std::uint64_t value) {
    // Starts as all ones, which no remainder can equal, so a call that leaves it unset fails the
    // check below.
    std::uint64_t low = ~std::uint64_t{0};
    const std::uint64_t high = SplitAtEightDigits(value, low);
    ASSERT_EQ(high, value / kTenTo8) << value;
    ASSERT_EQ(low, value % kTenTo8) << value;
  };
  // The products with 99999999 pair the largest high part with remainders 0 and 1; the last value,
  // 10^16 - 1, has 99999999 in both halves and ends the range.
  const std::uint64_t values[] = {0,
                                  kTenTo8 - 1,
                                  kTenTo8,
                                  2 * kTenTo8 - 1,
                                  0xFFFFFFFF,
                                  0x100000000,
                                  0x1FFFFFFFF,
                                  99999999 * kTenTo8,
                                  99999999 * kTenTo8 + 1,
                                  42949672 * kTenTo8,
                                  std::uint64_t{1} << 53,
                                  kTenTo8 * kTenTo8 - 1};
  for (const std::uint64_t value : values) expect_split(value);
  std::mt19937_64 random(8);
  for (int i = 0; i < 200000; ++i) {
    // Both parts stay below 10^8, so the value built from them stays below 10^16. Odd rounds keep
    // the remainder under 1000, next to the point where the quotient steps.
    const std::uint64_t quotient = random() % kTenTo8;
    const std::uint64_t remainder = (i & 1) ? random() % 1000 : random() % kTenTo8;
    expect_split(quotient * kTenTo8 + remainder);
    // A fatal assertion inside the lambda returns from the lambda only; without this check the
    // loop would run on and report every later mismatch too.
    if (::testing::Test::HasFatalFailure()) return;
  }
  for (const std::uint64_t value :
       {0ULL, 9ULL, 10ULL, 99ULL, 100ULL, 9999ULL, 10000ULL, 12345678ULL, 99999999ULL}) {
    // The units digit goes into the lowest byte, as a number 0..9 and not a character: 12345678
    // gives 0x0102030405060708. Shorter values fill the upper bytes with zeros.
    std::uint64_t expected = 0;
    for (std::uint64_t rest = value, i = 0; i < 8; ++i, rest /= 10)
      expected |= (rest % 10) << (8 * i);
    EXPECT_EQ(DigitBytes(value), expected) << value;
  }
}

// Exact half-up rounding of the double at two decimals, from its binary
// expansion in integers: the 18-digit expansion may differ only next to a tie.
TEST_F(FormatFixedTest, TwoDecimalsAgreeWithExactRoundingAwayFromTies) {
  using Wide = x87::Uint128;
  std::mt19937_64 random(20240611);
  // Drawing the exponent evenly gives each power of ten from 0.001 to 10^9 the same share of the
  // values.
  std::uniform_real_distribution<double> exponent(-3.0, 9.0);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const double value = std::pow(10.0, exponent(random)) * ((i & 1) ? -1.0 : 1.0);
    const std::uint64_t bits = Bits(value);
    // Puts back the implicit leading bit, which is right because all the values drawn are normal
    // doubles.
    const std::uint64_t mantissa = (bits & 0xFFFFFFFFFFFFFULL) | (1ULL << 52);
    const int shift = 1075 - static_cast<int>((bits >> 52) & 0x7FF);  // value = mantissa / 2^shift
    // A positive shift is needed for the half unit and the mask below; under 100, the sums also
    // stay within 128 bits.
    ASSERT_TRUE(shift > 0 && shift < 100);
    const Wide hundred = x87::Multiply64(mantissa, 100);
    const Wide unit = Wide(1) << static_cast<unsigned>(shift);
    // With hundred / unit as the value in cents, this is the part below one cent. For 0.125 the
    // shift is 55 and hundred is 12.5 units, so the remainder is half a unit: a tie.
    const Wide remainder = hundred & (unit - Wide(1));
    // Distance from the tie, in units of 2^-shift / 100.
    const Wide twice = remainder << 1;
    // Subtracts the smaller from the larger, as the unsigned type would wrap around otherwise.
    const Wide from_tie = twice > unit ? twice - unit : unit - twice;
    const double from_tie_value =
        std::ldexp(static_cast<double>(from_tie.High()), 64) + static_cast<double>(from_tie.Low());
    // Doubling the remainder added one power of two, hence -shift - 1; dividing by 100 turns cents
    // back into the value's own scale.
    const double distance = std::ldexp(from_tie_value, -shift - 1) / 100.0;
    // This close to a tie, rounding first to the expansion's digits can move the value onto or
    // over it, so exact rounding is no reference there.
    if (distance < std::fmax(1e-16, std::fabs(value) * 1e-15)) continue;
    // Adding half a unit before the shift rounds halves up on the magnitude; the sign is put in
    // front separately, so a tiny negative value still gives "-0.00".
    const std::uint64_t cents = ((hundred + (unit >> 1)) >> static_cast<unsigned>(shift)).Low();
    std::string expected = value < 0 ? "-" : "";
    expected.append(std::to_string(cents / 100));
    expected.push_back('.');
    expected.push_back(static_cast<char>('0' + cents / 10 % 10));
    expected.push_back(static_cast<char>('0' + cents % 10));
    ASSERT_EQ(Format(Widen(bits), 0, 2), expected) << std::hexfloat << value;
    ++checked;
  }
  // Keeps the skip above from emptying the test: at least 19001 of the 20000 values must have been
  // compared.
  EXPECT_GT(checked, 19000);
}

}  // namespace
}  // namespace repair::console

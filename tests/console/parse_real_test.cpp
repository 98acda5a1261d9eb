#include "console/parse_real.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

#include "exact_extended.h"
#include "fpu_fixture.h"
#include "x87/fpu_state.h"

namespace repair::console {
namespace {

using testing::BigUint;
using testing::FaultCaught;
using x87::Extended;

constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

constexpr Extended kPlusZero = X(0x0000, 0);
constexpr Extended kMinusZero = X(0x8000, 0);
constexpr Extended kPlusInfinity = X(0x7FFF, 0x8000000000000000ULL);
constexpr Extended kMinusInfinity = X(0xFFFF, 0x8000000000000000ULL);
constexpr Extended kOne = X(0x3FFF, 0x8000000000000000ULL);
constexpr Extended kTen = X(0x4002, 0xA000000000000000ULL);
constexpr Extended kHundred = X(0x4005, 0xC800000000000000ULL);

struct RealCase {
  std::string_view text;
  Extended expected;
};

using ParseRealTest = testing::FpuTest;

template <std::size_t N>
void ExpectParsed(const RealCase (&cases)[N], bool valid) {
  for (const RealCase& c : cases) {
    const ParsedReal parsed = ParseReal(c.text);
    EXPECT_EQ(parsed.valid, valid) << c.text;
    EXPECT_EQ(parsed.value, c.expected)
        << c.text << ": got " << std::hex << parsed.value.sign_exponent << " "
        << parsed.value.significand;
  }
}

TEST_F(ParseRealTest, TokenSyntax) {
  const RealCase cases[] = {
      {"5", X(0x4001, 0xA000000000000000ULL)},
      {"5.", X(0x4001, 0xA000000000000000ULL)},
      {".5", X(0x3FFE, 0x8000000000000000ULL)},
      {"+2.5", X(0x4000, 0xA000000000000000ULL)},
      {"  1", kOne},  // leading blanks
      {"1E+2", kHundred},
      {"1e02", kHundred},
      {"1e-0", kOne},
      {"10e-1", kOne},
      // The mantissa needs no digit at all.
      {".", kPlusZero},
      {"+.", kPlusZero},
      {"e5", kPlusZero},
      {".E-3", kPlusZero},
      {"-0", kMinusZero},
      {"-.", kMinusZero},
      {"-0e5", kMinusZero},
  };
  ExpectParsed(cases, true);
}

// Patterns that the digit-by-digit steps give, where a correctly rounding
// conversion would differ or where a rounding matters.
TEST_F(ParseRealTest, RoundedSteps) {
  const RealCase cases[] = {
      {"0.1", X(0x3FFB, 0xCCCCCCCCCCCCCCCDULL)},  // one rounded division of 1 by 10
      {"1e-5", X(0x3FEE, 0xA7C5AC471B478423ULL)},
      // One unit below the nearest value, from rounding while accumulating 30 digits.
      {"123456789012345678901234567890", X(0x405F, 0xC77487FB61B9F076ULL)},
      // One unit below the nearest value, from the rounded medium entry 10^288.
      {"1.5e300", X(0x43E4, 0x8F596B3002C1A5E1ULL)},
      {"12345678901234567890", X(0x403E, 0xAB54A98CEB1F0AD2ULL)},  // exact below 2^64
      {"18446744073709551617", X(0x403F, 0x8000000000000000ULL)},  // 2^64 + 1: tie to even
      // 10^64 - 1 accumulates to one unit above 10^64's own entry.
      {"9999999999999999999999999999999999999999999999999999999999999999",
       X(0x40D3, 0xC2781F49FFCFA6D6ULL)},
      {"1e400", X(0x452F, 0xDA763FC8CB9FF9E5ULL)},  // beyond a double, no fault
      {"1e-400", X(0x3ACE, 0x95FE7E07C91EFAFAULL)},
      {"17976931348623157e292", X(0x43FE, 0xFFFFFFFFFFFFF7ACULL)},
      {"1e4932", X(0x7FFE, 0xD72CB2A95C7EF6CDULL)},
  };
  ExpectParsed(cases, true);
}

TEST_F(ParseRealTest, ExponentLimitsAndWrapping) {
  UseProgramControlWord();  // none of these may fault even with overflow unmasked
  const RealCase cases[] = {
      {"1e5120", kPlusInfinity},
      {"1e9999", kPlusInfinity},
      {"0e9999", kPlusInfinity},
      {"-1e9999", kMinusInfinity},
      {"1e-5120", kPlusZero},
      {"-1e-9999", kMinusZero},
      {"1e-2147483648", kPlusZero},
      // The exponent's digits wrap modulo 2^32, and so does the total exponent.
      {"1e4294967296", kOne},
      {"1e4294967297", kTen},
      {"1e-4294967295", kTen},
      {"1e2147483648", kPlusZero},         // wraps to -2^31
      {"0.1e-2147483648", kPlusInfinity},  // -2^31 - 1 wraps to 2^31 - 1
      {"1e000000000000000000000000000002", kHundred},
  };
  ExpectParsed(cases, true);
}

// On failure: the mantissa accumulated so far, neither scaled nor signed.
TEST_F(ParseRealTest, InvalidTokensGiveTheUnscaledMantissa) {
  UseProgramControlWord();
  const RealCase cases[] = {
      {"-12.5x", X(0x4005, 0xFA00000000000000ULL)},  // 125
      {"-", kPlusZero},
      {"+", kPlusZero},
      {"", kPlusZero},
      {" ", kPlusZero},
      {"1e", kOne},
      {"1e+", kOne},
      {"1e--5", kOne},
      {"1e5.5", kOne},
      {"1e5 ", kOne},
      {"1,5", kOne},
      {"1.2.3", X(0x4002, 0xC000000000000000ULL)},
      {"0x10", kPlusZero},
      {"inf", kPlusZero},
      {"nan", kPlusZero},
      {"--1", kPlusZero},
      {"+-1", kPlusZero},
      {"1\x80", kOne},
      {"1e99999x", kOne},  // never scaled, so no overflow
      {"-999999999999999999999999999999999999999999999999999999999999999.9y",
       X(0x40D3, 0xC2781F49FFCFA6D6ULL)},
  };
  ExpectParsed(cases, false);
}

TEST_F(ParseRealTest, BeyondTheExtendedRangeFaultsWithOverflow) {
  UseProgramControlWord();
  for (const std::string_view text : {"1e4933", "1e5000", "-1e5000", "1.2e4932", "1e5119"}) {
    std::uint32_t code = 0;
    try {
      ParseReal(text);
    } catch (const FaultCaught& fault) {
      code = fault.condition;
    }
    EXPECT_EQ(code, x87::kExOverflow) << text;
  }
}

// Mantissas below 2^64 with exponents within +-27 use exact operands only, so the
// result must be the nearest extended value: checked against exact division.
TEST_F(ParseRealTest, ExactOperandsGiveTheNearestValue) {
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 4000; ++i) {
    const int digits = 1 + static_cast<int>(random() % 19);
    std::uint64_t mantissa = 0;
    std::string text;
    for (int d = 0; d < digits; ++d) {
      const auto digit = static_cast<std::uint32_t>(random() % 10);
      mantissa = mantissa * 10 + digit;
      text += static_cast<char>('0' + digit);
    }
    if (mantissa == 0) continue;
    const int exponent = static_cast<int>(random() % 55) - 27;
    text.append(1, 'e').append(std::to_string(exponent));

    Extended expected;
    if (exponent >= 0) {
      BigUint value(mantissa);
      for (int k = 0; k < exponent; ++k) value.MultiplySmall(10);
      expected = testing::NearestExtended(value);
    } else {
      expected = testing::NearestExtended(BigUint(mantissa), BigUint::PowerOfTen(-exponent));
    }
    const ParsedReal parsed = ParseReal(text);
    ASSERT_TRUE(parsed.valid) << text;
    ASSERT_EQ(parsed.value, expected) << text;
  }
}

}  // namespace
}  // namespace repair::console

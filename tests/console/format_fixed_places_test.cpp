// The fixed form's digit writers at the edges of the integer part's words of
// eight, the sixteen places, the fraction's pair and word, and the width
// limit: values n / 10^d built exactly enough that the text must be n's
// decimal digits with the point d places from the right, against a plain
// reference from std::to_string.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "console/fixed_writers.h"
#include "console/format_fixed.h"
#include "fpu_fixture.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console {
namespace {

using x87::Extended;

class FormatFixedPlacesTest : public testing::FpuTest {
 protected:
  void SetUp() override {
    FpuTest::SetUp();
    UseProgramControlWord();
  }

  // n / 10^d to 64 bits: off by at most n * 2^-64 units of the last decimal,
  // far from the half that would change the rounding there (n < 2^64 / 10^3).
  static Extended Value(bool negative, std::uint64_t n, std::uint32_t decimals) {
    std::uint64_t power = 1;
    for (std::uint32_t i = 0; i < decimals; ++i) power *= 10;
    Extended value = x87::FpuFromUint64(n);
    if (power != 1) {
      value = x87::FpuDivide(x87::CurrentFpu(), value, x87::FpuFromUint64(power));
    }
    return negative ? x87::FpuNegate(value) : value;
  }

  static std::string Expected(bool negative, std::uint64_t n, std::uint32_t decimals,
                              std::int32_t width) {
    std::string digits = std::to_string(n);
    if (digits.size() <= decimals) digits.insert(0, decimals + 1 - digits.size(), '0');
    if (decimals > 0) digits.insert(digits.size() - decimals, 1, '.');
    if (negative) digits.insert(0, 1, '-');
    const auto size = static_cast<std::int32_t>(digits.size());
    if (width > size) digits.insert(0, static_cast<std::size_t>(width - size), ' ');
    return digits;
  }

  // The text, after checking that nothing was written past the 255 bytes.
  static std::string Format(Extended value, std::int32_t width, std::int32_t decimals) {
    struct {
      FixedText text;
      char after[32];
    } guarded;
    std::memset(&guarded, '#', sizeof guarded);
    const std::uint32_t length = FormatFixed(value, width, decimals, guarded.text);
    EXPECT_LE(length, kFixedTextSize);
    EXPECT_EQ(std::string(guarded.after, sizeof guarded.after), std::string(32, '#'));
    return std::string(guarded.text.data(), length);
  }
};

// A few texts written out, so the reference itself is checked.
TEST_F(FormatFixedPlacesTest, ReferenceTexts) {
  EXPECT_EQ(Format(Value(false, 1, 8), 0, 8), "0.00000001");
  EXPECT_EQ(Format(Value(false, 99999999, 8), 0, 8), "0.99999999");
  EXPECT_EQ(Format(Value(false, 100000000, 8), 0, 8), "1.00000000");
  EXPECT_EQ(Format(Value(true, 0, 2), 0, 2), "-0.00");
  EXPECT_EQ(Format(Value(false, 9999999999999999, 3), 20, 3), "   9999999999999.999");
  EXPECT_EQ(Format(Value(true, 10000000000000000, 0), 0, 0), "-10000000000000000");
  EXPECT_EQ(Format(Value(false, 7033237040, 2), 0, 2), "70332370.40");
  EXPECT_EQ(Expected(true, 5, 3, 8), "  -0.005");
}

TEST_F(FormatFixedPlacesTest, EdgesOfTheHalvesThePlacesAndTheWidth) {
  const std::uint64_t numbers[] = {
      0,
      9,
      10,
      99999999,
      100000000,
      100000001,
      999999999999999,
      1000000000000000,
      9999999999999999,
      10000000000000000,
      10000000000000001,
      12345678901234567,
  };
  const std::uint32_t decimal_counts[] = {0, 1, 2, 3, 7, 8, 9};
  for (const std::uint64_t n : numbers) {
    for (const std::uint32_t decimals : decimal_counts) {
      for (const bool negative : {false, true}) {
        const Extended value = Value(negative, n, decimals);
        const auto length = static_cast<std::int32_t>(Expected(negative, n, decimals, 0).size());
        // Exact length, one more, past a block of 16, the last widths with room
        // for the fast writer's scratch bytes and past them, the widest.
        const std::int32_t widths[] = {0,
                                       -3,
                                       length - 1,
                                       length,
                                       length + 1,
                                       length + 17,
                                       kFastWidth - 1,
                                       kFastWidth,
                                       kFastWidth + 1,
                                       255};
        for (const std::int32_t width : widths) {
          ASSERT_EQ(Format(value, width, static_cast<std::int32_t>(decimals)),
                    Expected(negative, n, decimals, width))
              << "n " << n << " decimals " << decimals << " negative " << negative << " width "
              << width;
        }
      }
    }
  }
}

}  // namespace
}  // namespace repair::console

/*
 * Pins the ten-byte image of an extended value against a literal array in both directions, then
 * sends three awkward encodings through ToBytes and FromBytes to show that no bit is lost.
 */
#include "x87/extended.h"

#include <gtest/gtest.h>

namespace repair::x87 {
namespace {

TEST(ExtendedPattern, BytesAreLittleEndianSignificandThenSignExponent) {
  // 1.0: exponent 3FFF, integer bit only.
  const Extended one = Extended::Make(false, 0x3FFF, Extended::kIntegerBit);
  // Low byte first, so the significand's top byte 0x80 comes eighth and 0x3FFF follows as FF 3F.
  const std::array<std::uint8_t, 10> expected{0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0x3F};
  EXPECT_EQ(one.ToBytes(), expected);
  EXPECT_EQ(Extended::FromBytes(expected), one);
}

TEST(ExtendedPattern, RoundTripKeepsEveryBit) {
  const Extended values[] = {
      Extended::Make(true, 0x7FFF, 0xC000000000000000ULL),  // the default NaN
      Extended::Make(true, 0, 1),                           // least negative subnormal
      Extended::Make(false, 0x43E4, 0x8F596B3002C1A5E1ULL),
  };
  for (const Extended& value : values) {
    EXPECT_EQ(Extended::FromBytes(value.ToBytes()), value);
    EXPECT_EQ(value.sign(), (value.sign_exponent & 0x8000) != 0);
  }
}

}  // namespace
}  // namespace repair::x87

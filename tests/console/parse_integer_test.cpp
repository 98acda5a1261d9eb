#include "console/parse_integer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace repair::console {
namespace {

struct IntegerCase {
  std::string_view text;
  std::int32_t value;
};

TEST(ParseInteger, DecimalTokens) {
  const IntegerCase cases[] = {
      {"0", 0},
      {"+5", 5},
      {"-0", 0},
      {"007", 7},
      {"010", 10},   // no octal form
      {"  42", 42},  // leading blanks
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"-2147483647", -2147483647},
      {"0000000000000000000000000000001", 1},
  };
  for (const IntegerCase& c : cases) {
    const ParsedInteger parsed = ParseInteger(c.text);
    EXPECT_TRUE(parsed.valid) << c.text;
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
}

TEST(ParseInteger, HexadecimalForms) {
  const IntegerCase cases[] = {
      {"$1A", 26},
      {"x1A", 26},
      {"X1a", 26},
      {"0x1A", 26},
      {"0X1a", 26},
      {"-$10", -16},
      {"+$10", 16},
      {"-0x10", -16},
      {"$0", 0},
      {"$abcdef", 0xABCDEF},
      // The 32-bit pattern read as signed; a negated pattern wraps.
      {"$FFFFFFFF", -1},
      {"$80000000", INT32_MIN},
      {"-$FFFFFFFF", 1},
      {"$7FFFFFFF", INT32_MAX},
      {"-$80000000", INT32_MIN},
      // Leading zeros never count against the limit.
      {"$0000000000000000FFFFFFFF", -1},
  };
  for (const IntegerCase& c : cases) {
    const ParsedInteger parsed = ParseInteger(c.text);
    EXPECT_TRUE(parsed.valid) << c.text;
    EXPECT_EQ(parsed.value, c.value) << c.text;
  }
}

TEST(ParseInteger, InvalidTokens) {
  const std::string_view cases[] = {
      // Out of range, just past each limit.
      "2147483648",
      "-2147483649",
      "4294967296",
      "99999999999",
      "$100000000",
      "$FFFFFFFF0",
      // Nothing after the sign or the prefix.
      "",
      "+",
      "-",
      "$",
      "0x",
      "-$",
      "x",
      // A byte that is not a digit of the form.
      "--5",
      "+-5",
      "3.5",
      "1e3",
      "12abc",
      "$1G",
      "0x1.0",
      "1 ",
      "1 2",
      "$ 1",
      "0b1",
      "1\x80",
      "\xB9",
  };
  for (std::string_view text : cases) {
    EXPECT_FALSE(ParseInteger(text).valid) << text;
  }
}

}  // namespace
}  // namespace repair::console

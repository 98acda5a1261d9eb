/*
 * Tests the small formatter that writes into a caller's buffer, and the helper that takes a file
 * name from a path. Each argument is wrapped with its type by a FormatArg function, and
 * conversions use them up from left to right. The Format helper runs FormatText on a local buffer
 * and checks the terminator, so most tests just compare strings.
 */
#include "runtime/format_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace repair::runtime {
namespace {

// Capacity may be 1 to 256 here: the check reads the terminator at the returned length, and with 0
// nothing is written.
std::string Format(const char* format, std::initializer_list<FormatArg> args,
                   std::size_t capacity = 256) {
  char buffer[256];
  const std::size_t length = FormatText(buffer, capacity, format, args);
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer, length);
}

TEST(FormatText, AddressesAreEightDigitsUntilTheyNeedSixteen) {
  EXPECT_EQ(Format("%p", {FormatArg::Address(0)}), "00000000");
  EXPECT_EQ(Format("%p", {FormatArg::Address(0x1A2C)}), "00001A2C");
  EXPECT_EQ(Format("%p", {FormatArg::Address(0xFFFFFFFFU)}), "FFFFFFFF");
#if UINTPTR_MAX > 0xFFFFFFFFU
  // The first value past 32 bits: the width jumps from eight digits to sixteen, with nothing in
  // between.
  EXPECT_EQ(Format("%p", {FormatArg::Address(std::uintptr_t{0x100000000U})}), "0000000100000000");
  EXPECT_EQ(Format("%p", {FormatArg::Address(std::uintptr_t{0x7FFDEADBEEF0})}), "00007FFDEADBEEF0");
#endif
}

TEST(FormatText, SignedDecimalAndBareUpperCaseHex) {
  EXPECT_EQ(Format("%d", {FormatArg::Signed(0)}), "0");
  EXPECT_EQ(Format("%d", {FormatArg::Signed(104)}), "104");
  EXPECT_EQ(Format("%d", {FormatArg::Signed(-1)}), "-1");
  // The magnitude 2147483648 does not fit in a signed 32-bit value, so simply negating the number
  // would overflow.
  EXPECT_EQ(Format("%d", {FormatArg::Signed(INT32_MIN)}), "-2147483648");
  EXPECT_EQ(Format("%x", {FormatArg::Hex(0)}), "0");
  EXPECT_EQ(Format("%x", {FormatArg::Hex(0xAB)}), "AB");
  EXPECT_EQ(Format("%x", {FormatArg::Hex(0xC000001D)}), "C000001D");
}

TEST(FormatText, TextsInOrderAndLiteralPercents) {
  EXPECT_EQ(Format("[%s|%s] 100%%", {FormatArg::Text("a"), FormatArg::Text("")}), "[a|] 100%");
  // A null text prints as nothing, just like an empty one.
  EXPECT_EQ(Format("%s", {FormatArg::Text(nullptr)}), "");
  // A conversion with no argument left prints nothing; an unknown one stays as written.
  EXPECT_EQ(Format("<%s> %q", {}), "<> %q");
}

TEST(FormatText, StopsOneShortOfTheCapacity) {
  EXPECT_EQ(Format("abcdef%s", {FormatArg::Text("ghij")}, 5), "abcd");
  // The cut can fall inside a conversion: of 12345678, three digits fit beside the terminator.
  EXPECT_EQ(Format("%p", {FormatArg::Address(0x12345678)}, 4), "123");
  EXPECT_EQ(Format("abc", {}, 1), "");
  char untouched = 'x';
  // Capacity 0 leaves no room even for the terminator, so the buffer must stay untouched.
  EXPECT_EQ(FormatText(&untouched, 0, "abc", {}), 0U);
  EXPECT_EQ(untouched, 'x');
}

TEST(FileNameOf, PartAfterTheLastSlash) {
  EXPECT_STREQ(FileNameOf("/usr/local/bin/repair"), "repair");
  EXPECT_STREQ(FileNameOf("repair"), "repair");
  // Nothing follows the last slash, so the name is empty, not "dir".
  EXPECT_STREQ(FileNameOf("/dir/"), "");
}

}  // namespace
}  // namespace repair::runtime

/*
 * Builds an unsigned 32-bit magnitude digit by digit, refusing the text before a multiplication
 * could wrap. Both the hexadecimal and the decimal loop must reach the end of the text, so even a
 * trailing blank makes it invalid. Decimal results are held to the signed range, while hexadecimal
 * ones may fill all 32 bits.
 */
#include "console/parse_integer.h"

#include <cstddef>

namespace repair::console {
namespace {

// Above this, one more decimal digit may leave the signed 32-bit range.
constexpr std::uint32_t kDecimalLimit = 214748364;  // (2^31 - 1) div 10
// At or above this, one more hexadecimal digit leaves 32 bits.
constexpr std::uint32_t kHexLimit = 0x10000000;      // 2^28
constexpr std::uint32_t kMaxPositive = 2147483647;   // 2^31 - 1
constexpr std::uint32_t kMaxNegative = 2147483648U;  // 2^31

int HexDigit(std::uint8_t byte) {
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  return -1;
}

constexpr ParsedInteger kInvalid{};

}  // namespace

ParsedInteger ParseInteger(std::string_view text) {
  std::size_t i = 0;
  // Past the end this gives -1, which matches no character, so the prefix tests need no length
  // checks.
  const auto at = [&](std::size_t index) -> int {
    return index < text.size() ? static_cast<std::uint8_t>(text[index]) : -1;
  };
  while (at(i) == ' ') ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }

  std::uint32_t value = 0;
  const bool hex = at(i) == '$' || at(i) == 'x' || at(i) == 'X' ||
                   (at(i) == '0' && (at(i + 1) == 'x' || at(i + 1) == 'X'));
  if (hex) {
    i += at(i) == '0' ? 2U : 1U;
    if (i >= text.size()) return kInvalid;
    for (; i < text.size(); ++i) {
      const int digit = HexDigit(static_cast<std::uint8_t>(text[i]));
      if (digit < 0 || value >= kHexLimit) return kInvalid;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
    if (negative) value = 0U - value;
    // The 32-bit pattern read as signed: "$FFFFFFFF" is -1.
    return {static_cast<std::int32_t>(value), true};
  }

  if (i >= text.size()) return kInvalid;
  for (; i < text.size(); ++i) {
    const std::uint8_t byte = static_cast<std::uint8_t>(text[i]);
    // At 214748364 a last digit 9 gives 2147483649, which still fits 32 unsigned bits; the checks
    // after the loop apply the limit for the sign.
    if (byte < '0' || byte > '9' || value > kDecimalLimit) return kInvalid;
    value = value * 10 + static_cast<std::uint32_t>(byte - '0');
  }
  if (negative) {
    if (value > kMaxNegative) return kInvalid;
    // Negated while unsigned, so "-2147483648" is reached without signed overflow.
    return {static_cast<std::int32_t>(0U - value), true};
  }
  if (value > kMaxPositive) return kInvalid;
  return {static_cast<std::int32_t>(value), true};
}

}  // namespace repair::console

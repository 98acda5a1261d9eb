// The writers of the fixed-point text. Each puts its body right-aligned in
// the field: behind LeadingBlanks, with PadInFront's blanks before it. Rounded
// digits go through WriteFixedFast (split at the point) or WriteByPairs (as
// one number); the digit string of a longer fixed form, the exponent form and
// the special values have a writer each.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/decimal_tables.h"
#include "console/fixed_digits.h"
#include "x87/extended.h"
#include "x87/uint128.h"

namespace repair::console {

inline constexpr std::size_t kFixedTextSize = 255;
using FixedText = std::array<char, kFixedTextSize>;

// The blanks that right-align a body of `length` bytes in `width` characters:
// none when the width is not above the length. The body goes behind them.
constexpr std::uint32_t LeadingBlanks(std::int32_t width, std::uint32_t length) {
  return width > static_cast<std::int32_t>(length) ? static_cast<std::uint32_t>(width) - length : 0;
}

// Writes `blanks` blanks at `text`.
void WriteBlanks(char* text, std::uint32_t blanks);

// The blanks in front of a body already written behind them: last, out of
// line and only when there are any, so that a writer's registers need no
// saving around a call for a field without blanks.
inline void PadInFront(char* text, std::uint32_t blanks) {
  if (blanks != 0) [[unlikely]]
    WriteBlanks(text, blanks);
}

// WriteFixedFast's limits: sixteen places, the fraction within eight of
// them. Its body is at most 18 bytes: sign, sixteen places, point.
inline constexpr std::uint64_t kFastLimit = kPowersOfTen[16];
inline constexpr std::uint32_t kFastDecimals = 8;
inline constexpr std::uint32_t kMaxFastBody = 1 + 16 + 1;
// The bytes behind its text that WriteFixedFast may overwrite, all that the
// fixed form's room past a text depends on: the integer part's first digits
// go out as a word of eight, one digit and no decimals leaving seven behind.
inline constexpr std::uint32_t kFastScratch = 8 - 1;
// The widths it takes in a FixedText: the text and its scratch bytes fit.
inline constexpr std::int32_t kFastWidth = static_cast<std::int32_t>(kFixedTextSize - kFastScratch);

// value / 10^8 for value < 10^16, and the remainder in `low`. Without 64-bit
// words the compiler's division is a call: there the quotient is the high
// word of value * floor(2^64 / 10^8), from 32-bit products. The factor is
// less than 1 short of 2^64 / 10^8, so that quotient is short by less than
// value / 2^64 < 1/1000: one too small at most, which the remainder shows.
constexpr std::uint64_t SplitAtEightDigits(std::uint64_t value, std::uint64_t& low) {
  assert(value < kTenTo8 * kTenTo8);
  if constexpr (x87::kWordsOf64) {
    const std::uint64_t high = value / kTenTo8;
    low = value - high * kTenTo8;
    return high;
  } else {
    using x87::uint128_detail::High32;
    using x87::uint128_detail::Low32;
    using x87::uint128_detail::Wide32;
    // floor(2^64 / 10^8) = 42 * 2^32 + kReciprocalLow; value's high word is below 2^22.
    constexpr std::uint32_t kReciprocalHigh = 42;
    constexpr std::uint32_t kReciprocalLow = 4078814305U;
    static_assert((std::uint64_t{kReciprocalHigh} << 32 | kReciprocalLow) ==
                  ~std::uint64_t{0} / kTenTo8);
    const std::uint32_t a = High32(value);
    const std::uint32_t b = Low32(value);
    // value * the factor, shifted down by 64, as the sum of its parts shifted down by 32.
    const std::uint64_t middle =
        Wide32(a, kReciprocalLow) + Wide32(b, kReciprocalHigh) + High32(Wide32(b, kReciprocalLow));
    std::uint32_t high = a * kReciprocalHigh + High32(middle);
    // Below 2 * 10^8 < 2^32: exact in 32 bits.
    std::uint32_t rest = b - high * static_cast<std::uint32_t>(kTenTo8);
    if (rest >= kTenTo8) [[unlikely]] {
      ++high;
      rest -= static_cast<std::uint32_t>(kTenTo8);
    }
    low = rest;
    return high;
  }
}

// The fixed form of `parts` in a field of `width`, for at most kFastDecimals
// decimals and parts.integer * 10^decimals + parts.fraction < kFastLimit,
// written at `text` with room for the width, or the body, and kFastScratch
// bytes behind it. Returns the text's end. Inline, as it runs once per value
// printed.
inline char* WriteFixedFast(bool negative, FixedParts parts, std::uint32_t decimals,
                            std::int32_t width, char* text) {
  // The integer part as one or two words of eight digits, without leading
  // zeros but the single 0 of an integer part that is 0: `first` holds the
  // first digit in its top byte, and `first_digits` digits from there on.
  std::uint64_t first;
  std::uint64_t second = 0;
  std::uint32_t first_digits;
  std::uint32_t integer_digits;
  if (parts.integer < kTenTo8) {
    const std::uint64_t bytes = DigitBytes(parts.integer);
    const LeadingDigit lead = FirstSignificantDigit(bytes);
    first = bytes << lead.shift;
    first_digits = lead.digits;
    integer_digits = first_digits;
  } else {
    std::uint64_t low = 0;
    const std::uint64_t high = SplitAtEightDigits(parts.integer, low);
    const std::uint64_t high_bytes = DigitBytes(high);
    second = DigitBytes(low);
    const LeadingDigit lead = FirstSignificantDigit(high_bytes);
    first = high_bytes << lead.shift;
    first_digits = lead.digits;
    integer_digits = first_digits + 8;
  }
  const std::uint32_t fraction_length = decimals > 0 ? 1 + decimals : 0;
  const std::uint32_t blanks =
      LeadingBlanks(width, (negative ? 1U : 0U) + integer_digits + fraction_length);
  char* out = text + blanks;
  // Overwritten by the first digit when there is no sign.
  *out = '-';
  out += negative ? 1 : 0;
  // What the first word stores past the integer part, the point and the
  // fraction overwrite, or it lies behind the text.
  StoreDigits(first, out);
  if (integer_digits > 8) StoreDigits(second, out + first_digits);
  out += integer_digits;
  // Without decimals the point and the fraction's bytes lie behind the text.
  *out = '.';
  if (decimals <= 2) {
    // The last `decimals` characters of the fraction's pair come first.
    std::memcpy(out + 1, kDigitPairs.data() + 2 * parts.fraction + (2 - decimals), 2);
  } else {
    StoreDigits(DigitBytes(parts.fraction) << (64 - 8 * decimals), out + 1);
  }
  PadInFront(text, blanks);
  return out + fraction_length;
}

// The fixed form of `rounded`, its last `decimals` digits the fraction, pair by
// pair from the right: for any digit count (up to 18 places and a lead '1'),
// any decimals and width.
std::uint32_t WriteByPairs(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                           std::int32_t width, FixedText& text);

// The fixed form from places 0 to E + 1 + decimals of a digit string.
std::uint32_t WriteDigitString(bool negative, const DigitString& digits, std::int32_t exponent,
                               std::int32_t decimals, std::int32_t width, FixedText& text);

// The exponent form of mantissa * 10^exponent (ScaleDecimal's result) with
// d = width - 8 significant digits, d in 2..18.
std::uint32_t WriteExponentForm(bool negative, std::int32_t exponent, x87::Extended mantissa,
                                std::int32_t width, FixedText& text);

// "+Inf" for the exact infinity pattern, "-Inf" with the sign, every other
// special value "Nan".
std::uint32_t WriteSpecial(x87::Extended value, std::int32_t width, FixedText& text);

}  // namespace repair::console

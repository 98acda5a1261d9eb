// The writers of the fixed-point text: each puts its body right-aligned in the
// field through LeadBlanks. Rounded digits (the fixed form's places as one
// number) go through WriteRoundedFast or WriteByPairs; the digit string of a
// longer fixed form, the exponent form and the special values have a writer
// each.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/fixed_digits.h"
#include "console/scale_decimal.h"
#include "x87/extended.h"

namespace repair::console {

inline constexpr std::size_t kFixedTextSize = 255;
using FixedText = std::array<char, kFixedTextSize>;

// The blanks that right-align a body of `length` bytes in `width` characters:
// none when the width is not above the length.
constexpr std::uint32_t LeadingBlanks(std::int32_t width, std::uint32_t length) {
  return width > static_cast<std::int32_t>(length) ? static_cast<std::uint32_t>(width) - length : 0;
}

// Writes those blanks at `text` and returns where the body goes.
inline char* LeadBlanks(char* text, std::int32_t width, std::uint32_t length) {
  const std::uint32_t blanks = LeadingBlanks(width, length);
  std::memset(text, ' ', blanks);
  return text + blanks;
}

// WriteRoundedFast's limits: sixteen places, the fraction within the last
// eight. Its body is at most 18 bytes: sign, sixteen places, point.
inline constexpr std::uint64_t kFastLimit = 10000000000000000ULL;
inline constexpr std::uint32_t kFastDecimals = 8;
inline constexpr std::uint32_t kMaxFastBody = 1 + 16 + 1;
// The bytes behind its text that WriteRoundedFast may overwrite, all that
// the fixed form's room past a text depends on: its stores are words of
// eight, and without decimals the point and the fraction's word fall behind
// the last digit.
inline constexpr std::uint32_t kFastScratch = 1 + 8;
// The widths it takes in a FixedText: the text and its scratch bytes fit.
inline constexpr std::int32_t kFastWidth = static_cast<std::int32_t>(kFixedTextSize - kFastScratch);

// The fixed form of `rounded` (its last `decimals` digits the fraction, the
// rest the integer part, without leading zeros apart from a single 0) in a
// field of `width`, for rounded < kFastLimit and decimals <= kFastDecimals,
// written at `text` with room for the width, or the body, and kFastScratch
// bytes behind it. Returns the text's length. Inline, as it runs once per
// value printed.
inline std::uint32_t WriteRoundedFast(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                                      std::int32_t width, char* text) {
  // The places as one or two words of eight digits. `first` holds the first
  // shown digit in its top byte and `first_digits` digits from there on.
  std::uint64_t last_bytes;
  std::uint64_t first;
  std::uint32_t first_digits;
  std::uint32_t digits;
  if (rounded < kTenTo8 && decimals < 8) {
    last_bytes = DigitBytes(rounded);
    // The byte of the integer part's last digit counts as significant: the
    // fraction and the single 0 of an integer part that is 0 are shown.
    first_digits = SignificantDigits(last_bytes | (std::uint64_t{1} << (8 * decimals)));
    first = last_bytes << (64 - 8 * first_digits);
    digits = first_digits;
  } else {
    const std::uint64_t high = rounded / kTenTo8;
    last_bytes = DigitBytes(rounded - high * kTenTo8);
    const std::uint64_t high_bytes = DigitBytes(high);
    // 1 for 0: the single 0 before eight decimals.
    first_digits = SignificantDigits(high_bytes);
    first = high_bytes << (64 - 8 * first_digits);
    digits = first_digits + 8;
  }
  const std::uint32_t length = (negative ? 1U : 0U) + digits + (decimals > 0 ? 1U : 0U);
  char* out = LeadBlanks(text, width, length);
  // Overwritten by the first digit when there is no sign.
  *out = '-';
  out += negative ? 1 : 0;
  StoreDigits(first, out);
  // The second word behind the first; with one word only it falls where the
  // fraction's word goes next, and past the text.
  StoreDigits(last_bytes, out + first_digits);
  char* const point = out + digits - decimals;
  *point = '.';
  // The fraction: the last `decimals` bytes moved to the top. Without
  // decimals the point and this word lie behind the text.
  StoreDigits(last_bytes << ((64 - 8 * decimals) & 63), point + 1);
  return static_cast<std::uint32_t>(point - text) + (decimals > 0 ? 1 + decimals : 0);
}

// The same text pair by pair from the right, for rounded digits of any count
// (up to 18 places, and a lead '1'), any decimals and width.
std::uint32_t WriteByPairs(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                           std::int32_t width, FixedText& text);

// The fixed form from places 0 to E + 1 + decimals of a digit string.
std::uint32_t WriteDigitString(bool negative, const DigitString& digits, std::int32_t exponent,
                               std::int32_t decimals, std::int32_t width, FixedText& text);

// The exponent form with d = width - 8 significant digits, d in 2..18.
std::uint32_t WriteExponentForm(bool negative, DecimalScaled scaled, std::int32_t width,
                                FixedText& text);

// "+Inf" for the exact infinity pattern, "-Inf" with the sign, every other
// special value "Nan".
std::uint32_t WriteSpecial(x87::Extended value, std::int32_t width, FixedText& text);

}  // namespace repair::console

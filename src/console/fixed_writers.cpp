#include "console/fixed_writers.h"

#include <cstring>

#include "console/decimal_tables.h"
#include "x87/bit_count.h"

namespace repair::console {
namespace {

void WritePair(std::uint32_t value, char* out) {
  std::memcpy(out, kDigitPairs.data() + std::size_t{2} * value, 2);
}

// Decimal digits of value (1 for 0). 1233/4096 is just above log10 2, so t
// is the digit count of the binade's bottom or one less than its top's.
std::uint32_t DigitCount(std::uint64_t value) {
  const std::uint32_t t = (x87::BitWidth(value | 1U) * 1233) >> 12;
  return t + (value >= kPowersOfTen[t] ? 1U : 0U);
}

}  // namespace

[[gnu::noinline]] void WriteBlanks(char* text, std::uint32_t blanks) {
  std::memset(text, ' ', blanks);
}

std::uint32_t WriteByPairs(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                           std::int32_t width, FixedText& text) {
  // rounded < 2 * 10^17 (18 places, a lead '1' at most), so DigitCount's t <= 18.
  const std::uint32_t digit_count = DigitCount(rounded);
  const std::uint32_t integer_digits = digit_count > decimals ? digit_count - decimals : 1;
  const std::uint32_t length =
      (negative ? 1U : 0U) + integer_digits + (decimals > 0 ? 1U + decimals : 0U);
  const std::uint32_t blanks = LeadingBlanks(width, length);
  char* const body = text.data() + blanks;

  // Straight into place from the right: exactly `decimals` fraction digits
  // (zeros included), the point, then the integer digits. 32-bit steps once
  // the rest fits them: a division by 100 is then one short multiplication.
  char* out = body + length;
  std::uint32_t left = decimals;
  const auto take_one = [&] {
    *--out = static_cast<char>('0' + rounded % 10);
    rounded /= 10;
  };
  const auto take_pair = [&] {
    out -= 2;
    if ((rounded >> 32) == 0) {
      const auto small = static_cast<std::uint32_t>(rounded);
      WritePair(small % 100, out);
      rounded = small / 100;
    } else {
      WritePair(static_cast<std::uint32_t>(rounded % 100), out);
      rounded /= 100;
    }
  };
  if ((left & 1U) != 0) {
    take_one();
    --left;
  }
  for (; left > 0; left -= 2) take_pair();
  if (decimals > 0) *--out = '.';
  while (rounded >= 10) take_pair();
  // One digit left to place, or the single 0 of an integer part that is 0.
  if (out != body + (negative ? 1 : 0)) take_one();
  if (negative) *--out = '-';
  PadInFront(text.data(), blanks);
  return blanks + length;
}

std::uint32_t WriteDigitString(bool negative, const DigitString& digits, std::int32_t exponent,
                               std::int32_t decimals, std::int32_t width, FixedText& text) {
  // "-", up to 37 integer digits, ".", up to 216 decimals: 255 at most.
  const std::size_t integer_first = digits[0] == '1' ? 0 : 1;
  const std::size_t integer_last = static_cast<std::size_t>(exponent) + 1;
  const std::size_t integer_digits = integer_last + 1 - integer_first;
  const auto fraction = static_cast<std::size_t>(decimals);
  const auto length = static_cast<std::uint32_t>((negative ? 1 : 0) + integer_digits +
                                                 (fraction > 0 ? 1 + fraction : 0));
  const std::uint32_t blanks = LeadingBlanks(width, length);
  char* out = text.data() + blanks;
  if (negative) *out++ = '-';
  std::memcpy(out, digits.data() + integer_first, integer_digits);
  out += integer_digits;
  if (fraction > 0) {
    *out++ = '.';
    std::memcpy(out, digits.data() + integer_last + 1, fraction);
  }
  PadInFront(text.data(), blanks);
  return blanks + length;
}

std::uint32_t WriteExponentForm(bool negative, std::int32_t exponent, x87::Extended mantissa,
                                std::int32_t width, FixedText& text) {
  const std::int64_t wanted = std::int64_t{width} - 8;
  const std::int32_t d = wanted < 2 ? 2 : wanted > 18 ? 18 : static_cast<std::int32_t>(wanted);

  // A mantissa of 10 or more already has its first digit in the lead slot.
  const std::uint64_t y = ScaledDigits(mantissa);
  const std::int32_t last_place = y < kTenTo18 ? d : d - 1;
  DigitString digits;
  MakeDigits(y, last_place, digits);
  std::size_t first = 1;
  if (digits[0] == '1') {
    first = 0;
    ++exponent;
  }

  // Sign, d digits, ".", "E", the exponent's sign and 4 digits.
  const auto length = static_cast<std::uint32_t>(d) + 8;
  const std::uint32_t blanks = LeadingBlanks(width, length);
  char* out = text.data() + blanks;
  *out++ = negative ? '-' : ' ';
  *out++ = digits[first];
  *out++ = '.';
  std::memcpy(out, digits.data() + first + 1, static_cast<std::size_t>(d) - 1);
  out += d - 1;
  *out++ = 'E';
  *out++ = exponent >= 0 ? '+' : '-';
  // |E| <= 4951, four digits.
  const auto magnitude = static_cast<std::uint32_t>(exponent >= 0 ? exponent : -exponent);
  WritePair(magnitude / 100, out);
  WritePair(magnitude % 100, out + 2);
  PadInFront(text.data(), blanks);
  return blanks + length;
}

std::uint32_t WriteSpecial(x87::Extended value, std::int32_t width, FixedText& text) {
  const char* body =
      value.significand == x87::Extended::kIntegerBit ? (value.sign() ? "-Inf" : "+Inf") : "Nan";
  const auto length = static_cast<std::uint32_t>(std::strlen(body));
  const std::uint32_t blanks = LeadingBlanks(width, length);
  std::memcpy(text.data() + blanks, body, length);
  PadInFront(text.data(), blanks);
  return blanks + length;
}

}  // namespace repair::console

#include "console/format_fixed.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "console/scale_power_of_ten.h"
#include "x87/fpu.h"
#include "x87/fpu_fast.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"
#include "x87/uint128.h"

namespace repair::console {
namespace {

using x87::Extended;

constexpr std::uint64_t kTenTo17 = 100000000000000000ULL;
constexpr std::uint64_t kTenTo18 = 1000000000000000000ULL;
// The 18 places that ScaledDigits fills; beyond them the digit string is '0'.
constexpr std::int32_t kValuePlaces = 18;
// Above this decimal exponent the fixed form would pass 37 integer digits.
constexpr std::int32_t kMaxFixedExponent = 35;

constexpr std::uint64_t kTenTo9 = 1000000000ULL;
constexpr std::array<std::uint64_t, 19> kPowersOfTen = [] {
  std::array<std::uint64_t, 19> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();
// 10^17 has 57 bits: exponent 56, shifted up to the integer bit.
static_assert(std::bit_width(kTenTo17) == 57);
constexpr Extended kTenTo17Extended = Extended::Make(false, Extended::kBias + 56, kTenTo17 << 7);
constexpr Extended kTen = Extended::Make(false, Extended::kBias + 3, 0xA000000000000000ULL);

constexpr bool IsZero(Extended a) { return a.exponent() == 0 && a.significand == 0; }

// "00" to "99": two places per step instead of one division each.
constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

void WritePair(std::uint32_t value, char* out) {
  std::memcpy(out, kDigitPairs.data() + std::size_t{2} * value, 2);
}

// The nine decimal digits of value < 10^9, with leading zeros.
void WriteNineDigits(std::uint32_t value, char* out) {
  out[0] = static_cast<char>('0' + value / 100000000);
  value %= 100000000;
  const std::uint32_t high = value / 10000;
  const std::uint32_t low = value % 10000;
  WritePair(high / 100, out + 1);
  WritePair(high % 100, out + 3);
  WritePair(low / 100, out + 5);
  WritePair(low % 100, out + 7);
}

// Right-aligns `body` (already at the end of `text`) in `width` characters.
std::uint32_t Finish(FixedText& text, const char* body, std::uint32_t length, std::int32_t width) {
  const std::uint32_t blanks =
      width > static_cast<std::int32_t>(length) ? static_cast<std::uint32_t>(width) - length : 0;
  std::memset(text.data(), ' ', blanks);
  std::memmove(text.data() + blanks, body, length);
  return blanks + length;
}

// Infinity only for the exact pattern; every other special value is "Nan".
std::uint32_t FormatSpecial(const Extended& value, std::int32_t width, FixedText& text) {
  const char* body = value.significand == Extended::kIntegerBit ? (value.sign() ? "-Inf" : "+Inf")
                                                                 : "Nan";
  return Finish(text, body, static_cast<std::uint32_t>(std::strlen(body)), width);
}

// The exponent form with d = width - 8 significant digits, d in 2..18.
std::uint32_t FormatExponent(bool negative, DecimalScaled scaled, std::int32_t width,
                             FixedText& text) {
  std::int64_t wanted = std::int64_t{width} - 8;
  const std::int32_t d = wanted < 2 ? 2 : wanted > 18 ? 18 : static_cast<std::int32_t>(wanted);

  // A mantissa of 10 or more already has its first digit in the lead slot.
  const std::int32_t last_place = ScaledDigits(scaled.mantissa) < kTenTo18 ? d : d - 1;
  DigitString digits;
  MakeDigits(scaled.mantissa, last_place, digits);
  std::int32_t first = 1;
  std::int32_t exponent = scaled.exponent;
  if (digits[0] == '1') {
    first = 0;
    ++exponent;
  }

  char body[26];  // sign, d digits, ".", "E", sign, 4 digits: at most 18 + 8
  std::uint32_t n = 0;
  body[n++] = negative ? '-' : ' ';
  body[n++] = digits[static_cast<std::size_t>(first)];
  body[n++] = '.';
  for (std::int32_t place = first + 1; place < first + d; ++place)
    body[n++] = digits[static_cast<std::size_t>(place)];
  body[n++] = 'E';
  body[n++] = exponent >= 0 ? '+' : '-';
  std::uint32_t magnitude = static_cast<std::uint32_t>(exponent >= 0 ? exponent : -exponent);
  for (std::uint32_t i = 4; i-- > 0;) {
    body[n + i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
  n += 4;
  return Finish(text, body, n, width);
}

// 10^j shifted up to its top bit, with its shift and reciprocal: a division
// by a power of ten picked at run time without a divide instruction.
struct NormalizedPower {
  std::uint64_t divisor;
  std::uint64_t reciprocal;
  unsigned shift;
};
constexpr std::array<NormalizedPower, 19> kNormalizedPowers = [] {
  std::array<NormalizedPower, 19> powers{};
  for (std::size_t j = 0; j < powers.size(); ++j) {
    const auto shift = static_cast<unsigned>(std::countl_zero(kPowersOfTen[j]));
    const std::uint64_t divisor = kPowersOfTen[j] << shift;
    powers[j] = {divisor, x87::InvariantReciprocal(divisor), shift};
  }
  return powers;
}();

// n / 10^j, rounded down: n and the divisor shifted up alike leave the
// quotient as it is, and the shifted n stays below the shifted divisor * 2^64.
std::uint64_t DivideByPowerOfTen(std::uint64_t n, std::size_t j) {
  const NormalizedPower& power = kNormalizedPowers[j];
  // shift is at least 4 (10^18 < 2^60), so both shifts stay below 64.
  const std::uint64_t high = n >> (64U - power.shift);
  const std::uint64_t low = n << power.shift;
  std::uint64_t remainder = 0;
  return x87::DivideByInvariant(high, low, power.divisor, power.reciprocal, remainder);
}

// Places 0 to last_place (below 18) of MakeDigits' string, read as one number.
// y holds places 0 to 18 as its decimal digits; adding five at the place after
// last_place carries into it exactly when that digit is 5 or more, which is
// the half-up step, carry included.
std::uint64_t RoundedDigits(std::uint64_t y, std::int32_t last_place) {
  const auto j = static_cast<std::size_t>(kValuePlaces - last_place);
  return DivideByPowerOfTen(y + kPowersOfTen[j] / 2, j);
}

// Decimal digits of value (1 for 0). 1233/4096 is just above log10 2, so t
// is the digit count of the binade's bottom or one less than its top's.
std::uint32_t DigitCount(std::uint64_t value) {
  const auto t = static_cast<std::uint32_t>((std::bit_width(value | 1U) * 1233) >> 12);
  return t + (value >= kPowersOfTen[t] ? 1U : 0U);
}

// FormatRounded's text pair by pair from the right, for any digit count,
// decimals and width. Out of line: its registers would otherwise be saved on
// the common path too.
[[gnu::noinline]] std::uint32_t WriteByPairs(bool negative, std::uint64_t rounded,
                                             std::uint32_t decimals, std::int32_t width,
                                             FixedText& text) {
  // rounded < 2 * 10^17 (18 places, a lead '1' at most), so DigitCount's t <= 18.
  const std::uint32_t digit_count = DigitCount(rounded);
  const std::uint32_t integer_digits = digit_count > decimals ? digit_count - decimals : 1;
  const std::uint32_t length =
      (negative ? 1U : 0U) + integer_digits + (decimals > 0 ? 1U + decimals : 0U);
  const std::uint32_t blanks =
      width > static_cast<std::int32_t>(length) ? static_cast<std::uint32_t>(width) - length : 0;
  if (blanks > 0) std::memset(text.data(), ' ', blanks);

  // Straight into place from the right: exactly `decimals` fraction digits
  // (zeros included), the point, then the integer digits. 32-bit steps once
  // the rest fits them: a division by 100 is then one short multiplication.
  char* out = text.data() + blanks + length;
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
  if (out != text.data() + blanks + (negative ? 1 : 0)) take_one();
  if (negative) *--out = '-';
  return blanks + length;
}

constexpr std::uint64_t kTenTo8 = 100000000ULL;
constexpr std::uint64_t kTenTo16 = 10000000000000000ULL;
// The common writer's limits: sixteen places, the fraction within the last
// eight, and a width that leaves room for its copies of fixed size. Those end
// up to 15 bytes past the text, which is the width long when blanks pad it
// (the body alone is at most 18 bytes: sign, 16 places, point).
constexpr std::size_t kFastPlaces = 16;
constexpr std::uint32_t kFastDecimals = 8;
constexpr std::int32_t kFastWidth = static_cast<std::int32_t>(kFixedTextSize) - 15;

// The eight decimal digits of value < 10^8 as the bytes of a word, the first
// in the top byte. Each step splits every lane of the word in two at once,
// quotient in the upper half, remainder in the lower: v + q * (2^L - d) is
// v % d + (q << L). Lanes of 32, 16, 8 bits; none of the products passes its
// lane, and the masks drop what a shift brings down from the lane above.
std::uint64_t DigitBytes(std::uint32_t value) {
  // (v * 109951163) >> 40 is v / 10^4 for v < 10^8.
  std::uint64_t lanes = value + ((value * std::uint64_t{109951163}) >> 40) * 0xFFFFD8F0ULL;
  // (v * 10486) >> 20 is v / 100 for v < 10^4.
  lanes += (((lanes * 10486) >> 20) & 0x0000007F0000007FULL) * 0xFF9CU;
  // (v * 103) >> 10 is v / 10 for v < 100.
  lanes += (((lanes * 103) >> 10) & 0x000F000F000F000FULL) * 0xF6U;
  return lanes;
}

// DigitBytes' word as eight characters in memory order: the top byte first,
// as a big-endian host stores it.
void StoreDigits(std::uint64_t digit_bytes, char* out) {
  if constexpr (std::endian::native == std::endian::little)
    digit_bytes = __builtin_bswap64(digit_bytes);
  digit_bytes += 0x3030303030303030ULL;
  std::memcpy(out, &digit_bytes, 8);
}

// The digits of DigitBytes' value without its leading zeros, 1 for 0: the
// bytes up to the top one that is not 0.
std::uint32_t SignificantDigits(std::uint64_t digit_bytes) {
  return (static_cast<std::uint32_t>(std::bit_width(digit_bytes | 1U)) + 7) / 8;
}

// The fixed form from those places as a number: its last `decimals` digits are
// the fraction, the rest the integer part, which MakeDigits' string gives
// without leading zeros apart from a single 0 (the scaled value is 1 or more
// whenever the integer part has more than one place).
//
// Nearly every value printed has at most 16 places and 8 decimals: all its
// places at once, then the body in three stores of fixed size, at `text` with
// room for the width and 15 bytes behind the text. The bytes they write past
// the body are no part of the text. 0 for any other value. Inline, as it runs
// once per value printed: the call and its argument moves added a fifth to
// its instructions.
inline std::uint32_t FormatRoundedFast(bool negative, std::uint64_t rounded,
                                       std::uint32_t decimals, std::int32_t width, char* text) {
  if (rounded >= kTenTo16 || decimals > kFastDecimals || width > kFastWidth) [[unlikely]]
    return 0;

  // Sixteen places, then bytes for the copies to read on past the last. The
  // first eight stay '0' below 10^8, where only the single 0 of an integer
  // part with eight decimals is read from them.
  std::array<char, 2 * kFastPlaces> places;
  places.fill('0');
  std::uint32_t digit_count = 0;
  std::uint64_t low = rounded;
  if (rounded >= kTenTo8) {
    const std::uint64_t high = rounded / kTenTo8;
    low -= high * kTenTo8;
    const std::uint64_t high_bytes = DigitBytes(static_cast<std::uint32_t>(high));
    digit_count = 8 + SignificantDigits(high_bytes);
    StoreDigits(high_bytes, places.data());
  }
  const std::uint64_t low_bytes = DigitBytes(static_cast<std::uint32_t>(low));
  if (digit_count == 0) digit_count = SignificantDigits(low_bytes);
  StoreDigits(low_bytes, places.data() + 8);

  // The places shown: all digits, or the fraction and the integer part's single 0.
  const std::uint32_t shown = digit_count > decimals ? digit_count : decimals + 1;
  const std::uint32_t length = (negative ? 1U : 0U) + shown + (decimals > 0 ? 1U : 0U);
  const std::uint32_t blanks =
      width > static_cast<std::int32_t>(length) ? static_cast<std::uint32_t>(width) - length : 0;
  // Blanks in blocks of 16, the last block's excess where the body goes next:
  // a memset of the exact count is a call, and the registers would need
  // saving around it.
  for (std::uint32_t i = 0; i < blanks; i += 16) std::memset(text + i, ' ', 16);

  char* out = text + blanks;
  // Overwritten by the first digit when there is no sign.
  *out = '-';
  out += negative ? 1 : 0;
  // The integer digits, the fraction digits behind them, then whatever follows.
  std::memcpy(out, places.data() + kFastPlaces - shown, 16);
  out += shown - decimals;
  // Without decimals the point and the copy behind it fall past the body.
  *out = '.';
  std::memcpy(out + 1, places.data() + kFastPlaces - decimals, 8);
  return blanks + length;
}

// FormatRoundedFast, or the pair-by-pair writer for what it does not take.
inline std::uint32_t FormatRounded(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                                   std::int32_t width, FixedText& text) {
  // The fast writer's text is never empty.
  if (const std::uint32_t length = FormatRoundedFast(negative, rounded, decimals, width, text.data());
      length != 0) [[likely]] {
    return length;
  }
  return WriteByPairs(negative, rounded, decimals, width, text);
}

// The direct form covers at most this many decimals: M * 10^4 < 2^78.
constexpr std::int32_t kDirectDecimals = 4;
// t = magnitude * 10^decimals stays below this: then the value is below
// 10^(16 - decimals), its scaled exponent E at most 15 - decimals, and the
// rounding place lies two places or more above the last of y's 18 digits.
constexpr std::uint64_t kDirectLimit = 10000000000000000ULL;

// RoundedDigits(ScaledDigits(a'), E + 1 + decimals) for the fixed form,
// worked out from the magnitude's bits alone where that is certain.
//
// The steps give y = round(a' * 10^17) with a' = magnitude / 10^E: one or two
// divisions by an exact 10^k and the multiplication by 10^17, each off by at
// most 2^-64 of its result, then the rounding to an integer, off by 1/2. Read
// in units of the last decimal, y / 10^j (j = 17 - E - decimals >= 2) is t
// off by less than t * 3.1 * 2^-64 + 1/200 < 0.007. The rounding half up of
// y at that place (floor(y / 10^j + 1/2)) is therefore floor(t + 1/2) whenever
// t's fraction lies more than 1/64 away from 1/2; nearer, false hands the
// value back to the steps.
//
// The steps can raise no condition but the precision flag on a normal value
// below that bound, or on a zero: the direct form is taken only when that
// flag is masked and raised already, so the unit ends as the steps leave it.
bool DirectRounded(const x87::FpuState& fpu, Extended magnitude, std::int32_t decimals,
                   std::uint64_t& rounded) {
  if (decimals < 0 || decimals > kDirectDecimals) return false;
  if ((fpu.status & fpu.control & x87::kExPrecision) == 0) return false;
  if (magnitude.exponent() == 0) {
    // A denormal operand would raise its own flag.
    if (magnitude.significand != 0) return false;
    rounded = 0;
    return true;
  }
  // An unnormal is no number to the unit, and prints as "Nan".
  if ((magnitude.significand & Extended::kIntegerBit) == 0) return false;
  // magnitude = M * 2^-shift, M the significand with its integer bit set.
  const std::int32_t shift = Extended::kBias + 63 - magnitude.exponent();
  // From 2^50 up: past the bound, or close to it for no decimals.
  if (shift < 14) return false;
  // t < 2^78 * 2^-79: below 1/2 by more than 1/64, so rounded down to 0.
  if (shift >= 79) {
    rounded = 0;
    return true;
  }
  // t in 64.64 fixed point; t * 2^50 < 2^128. Bits shifted out at the right
  // lie below the band's edges, which are whole units of 2^-64.
  const x87::Uint128 product =
      x87::Multiply64(magnitude.significand, kPowersOfTen[static_cast<std::size_t>(decimals)]);
  const auto s = static_cast<unsigned>(shift);
  const x87::Uint128 fixed = s <= 64 ? product << (64 - s) : product >> (s - 64);
  const std::uint64_t whole = fixed.High();
  const std::uint64_t fraction = fixed.Low();
  if (whole >= kDirectLimit) return false;
  // The band 1/2 - 1/64 .. 1/2 + 1/64, edges included.
  constexpr std::uint64_t kBandLow = (std::uint64_t{1} << 63) - (std::uint64_t{1} << 58);
  if (fraction - kBandLow <= (std::uint64_t{1} << 59)) return false;
  rounded = whole + (fraction >> 63);
  return true;
}

// ScaledDigits on a given unit, inline for the fixed form's common path.
inline std::uint64_t ScaledDigitsOn(x87::FpuState& fpu, Extended mantissa) {
  const Extended y = x87::FpuMultiplyFast(fpu, mantissa, kTenTo17Extended);
  // Below 16 * 10^17 < 2^64, integral and non-negative.
  const Extended integral = x87::FpuRoundToIntegerFast(fpu, y);
  if (integral.exponent() == 0) return 0;
  return integral.significand >> static_cast<unsigned>(63 - x87::FpuBinaryExponent(integral));
}

// ScaleDecimal's steps on the caller's own variables.
inline void ScaleDecimalSteps(Extended& mantissa, std::int32_t& exponent) {
  while (!IsZero(mantissa)) {
    const std::int32_t e = x87::FpuBinaryExponent(mantissa);
    // 19728/65536 is just below log10 2, so a step never overshoots. C++20
    // shifts a negative value arithmetically: the floor, for negative e too.
    const std::int32_t k = (e * 19728) >> 16;
    if (k == 0) break;
    exponent += k;
    mantissa = ScaleByPowerOfTen(mantissa, -k);
  }
}

}  // namespace

DecimalScaled ScaleDecimal(Extended magnitude) {
  DecimalScaled scaled{0, magnitude};
  ScaleDecimalSteps(scaled.mantissa, scaled.exponent);
  return scaled;
}

std::uint64_t ScaledDigits(Extended mantissa) {
  return ScaledDigitsOn(x87::CurrentFpu(), mantissa);
}

void MakeDigits(Extended mantissa, std::int32_t last_place, DigitString& digits) {
  std::uint64_t y = ScaledDigits(mantissa);
  digits[0] = '0';
  if (y >= kTenTo18) {
    digits[0] = '1';
    y -= kTenTo18;
  }
  // Places 1 to 18 in two halves of nine; each below 10^9 fits 32 bits.
  WriteNineDigits(static_cast<std::uint32_t>(y / kTenTo9), digits.data() + 1);
  WriteNineDigits(static_cast<std::uint32_t>(y % kTenTo9), digits.data() + 10);
  if (last_place >= kValuePlaces) {
    for (std::size_t place = kValuePlaces + 1; place <= static_cast<std::size_t>(last_place); ++place)
      digits[place] = '0';
    return;
  }
  // Half up at last_place; y < 6 * 10^17 after the lead slot, so the carry
  // stops at the lead slot and leaves it at '1' at most.
  std::size_t place = static_cast<std::size_t>(last_place);
  if (digits[place + 1] < '5') return;
  while (digits[place] == '9') digits[place--] = '0';
  ++digits[place];
}

namespace {

// Every value that the direct form does not take. Out of line: the registers
// its steps need would otherwise be saved on the direct path too.
[[gnu::noinline]] std::uint32_t FormatFixedGeneral(Extended value, std::int32_t width,
                                                   std::int32_t decimals, FixedText& text) {
  const bool negative = value.sign();
  const Extended magnitude = x87::FpuAbs(value);
  // An unnormal (integer bit clear above the least exponent) is no number to
  // the unit: any arithmetic on it faults as invalid, so it prints as "Nan".
  const bool unnormal =
      magnitude.exponent() != 0 && (magnitude.significand & Extended::kIntegerBit) == 0;
  if (magnitude.exponent() == Extended::kMaxExponent || unnormal)
    return FormatSpecial(value, width, text);

  if (decimals < 0) return FormatExponent(negative, ScaleDecimal(magnitude), width, text);
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;

  x87::FpuState& fpu = x87::CurrentFpu();
  // The scaled value in two plain variables: a DecimalScaled in memory costs
  // a stall per value where its 16-bit half is reloaded as part of a word.
  std::int32_t exponent = 0;
  Extended mantissa = magnitude;
  if (x87::FpuCompareFast(fpu, magnitude, kTen) != x87::FpuOrder::kLess) {
    ScaleDecimalSteps(mantissa, exponent);
    // From 2^120 up the first step alone gives k >= 36.
    if (exponent > kMaxFixedExponent) {
      return FormatExponent(negative, DecimalScaled{exponent, mantissa}, width, text);
    }
  }

  const std::int32_t last_place = exponent + 1 + decimals;
  if (last_place < kValuePlaces) {
    return FormatRounded(negative, RoundedDigits(ScaledDigitsOn(fpu, mantissa), last_place),
                         static_cast<std::uint32_t>(decimals), width, text);
  }
  const DecimalScaled scaled{exponent, mantissa};
  DigitString digits;
  MakeDigits(scaled.mantissa, last_place, digits);

  // "-", up to 37 integer digits, ".", up to 216 decimals: 255 at most. The
  // length is known before any byte is written, so the body goes straight
  // behind its blanks.
  const std::size_t integer_first = digits[0] == '1' ? 0 : 1;
  const std::size_t integer_last = static_cast<std::size_t>(scaled.exponent) + 1;
  const auto fraction = static_cast<std::size_t>(decimals);
  const std::size_t length = (negative ? 1 : 0) + (integer_last + 1 - integer_first) +
                             (fraction > 0 ? 1 + fraction : 0);
  const std::size_t blanks =
      width > static_cast<std::int32_t>(length) ? static_cast<std::size_t>(width) - length : 0;
  char* out = text.data();
  std::memset(out, ' ', blanks);
  out += blanks;
  if (negative) *out++ = '-';
  std::memcpy(out, digits.data() + integer_first, integer_last + 1 - integer_first);
  out += integer_last + 1 - integer_first;
  if (fraction > 0) {
    *out++ = '.';
    std::memcpy(out, digits.data() + integer_last + 1, fraction);
  }
  return static_cast<std::uint32_t>(blanks + length);
}

}  // namespace

std::uint32_t FormatFixed(Extended value, std::int32_t width, std::int32_t decimals,
                          FixedText& text) {
  if (width > kMaxFixedWidth) width = kMaxFixedWidth;
  std::uint64_t rounded = 0;
  if (DirectRounded(x87::CurrentFpu(), x87::FpuAbs(value), decimals, rounded)) [[likely]] {
    return FormatRounded(value.sign(), rounded, static_cast<std::uint32_t>(decimals), width, text);
  }
  return FormatFixedGeneral(value, width, decimals, text);
}

std::uint32_t FormatFixedInPlace(Extended value, std::int32_t width, std::int32_t decimals,
                                 char* out) {
  static_assert(std::max(kInPlaceFixedWidth, 18) + 15 <= static_cast<std::int32_t>(kInPlaceFixedRoom));
  std::uint64_t rounded = 0;
  if (width > kInPlaceFixedWidth ||
      !DirectRounded(x87::CurrentFpu(), x87::FpuAbs(value), decimals, rounded)) {
    return 0;
  }
  return FormatRoundedFast(value.sign(), rounded, static_cast<std::uint32_t>(decimals), width, out);
}

}  // namespace repair::console

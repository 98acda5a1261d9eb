// The decimal digits behind the fixed-point text: the 18 digits that a scaled
// value contributes (ScaledDigits), the digit string built from them
// (MakeDigits), their rounding at a place below 18 as one number
// (RoundedDigits), and eight digits at a time as the bytes of a word.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/decimal_tables.h"
#include "console/digit_words.h"
#include "x87/bit_count.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"
#include "x87/uint128.h"

namespace repair::console {

// Places 0 (the lead slot) to 252: 35 + 1 + 216 is the last the fixed form asks for.
inline constexpr std::size_t kDigitPlaces = 253;
using DigitString = std::array<char, kDigitPlaces>;

// The 18 places that ScaledDigits fills; beyond them the digit string is '0'.
inline constexpr std::int32_t kValuePlaces = 18;

// A fixed-form number split at its point: the integer part, and the fraction's
// digits as one number below 10^decimals.
struct FixedParts {
  std::uint64_t integer = 0;
  std::uint64_t fraction = 0;
};

inline constexpr std::uint64_t kTenTo8 = kPowersOfTen[8];
inline constexpr std::uint64_t kTenTo17 = kPowersOfTen[17];
inline constexpr std::uint64_t kTenTo18 = kPowersOfTen[18];

// 10^17 has 57 bits: exponent 56, shifted up to the integer bit.
static_assert(std::bit_width(kTenTo17) == 57);
inline constexpr x87::Extended kTenTo17Extended =
    x87::Extended::Make(false, x87::Extended::kBias + 56, kTenTo17 << 7);

// a' * 10^17 rounded to an integer on a given unit: the 18 digits (19 with a
// lead '1') that a' contributes. a' is 0 or in [1, 16).
inline std::uint64_t ScaledDigitsOn(x87::FpuState& fpu, x87::Extended mantissa) {
  const x87::Extended y = x87::FpuMultiply(fpu, mantissa, kTenTo17Extended);
  // Below 16 * 10^17 < 2^64, integral and non-negative.
  return x87::FpuIntegralToUint64(x87::FpuRoundToInteger(fpu, y));
}

// ScaledDigitsOn the running thread's unit.
std::uint64_t ScaledDigits(x87::Extended mantissa);

// Places 0 to last_place (1..252) of the digit string of y = ScaledDigits(a'):
// the lead slot '0' or '1', then 18 digits, '0' beyond; rounded half up at
// last_place when it is below 18.
void MakeDigits(std::uint64_t y, std::int32_t last_place, DigitString& digits);

// Places 0 to last_place (below 18) of the digit string of y = ScaledDigits,
// read as one number: y rounded half up at that place.
std::uint64_t RoundedDigits(std::uint64_t y, std::int32_t last_place);

namespace fixed_digits_detail {
// The last two steps of DigitBytes on every lane of 32 bits of `lanes`, each
// below 10^4: the masks repeat per lane of the word.
template <typename Word>
constexpr Word SplitHundredsAndTens(Word lanes) {
  constexpr Word kHundredsMask = static_cast<Word>(0x0000007F0000007FULL);
  constexpr Word kTensMask = static_cast<Word>(0x000F000F000F000FULL);
  // 10486 = ceil(2^20 / 100): (v * 10486) >> 20 is v / 100 for v < 10^4.
  lanes += (((lanes * 10486) >> 20) & kHundredsMask) * 0xFF9CU;
  // 103 = ceil(2^10 / 10): (v * 103) >> 10 is v / 10 for v < 100.
  lanes += (((lanes * 103) >> 10) & kTensMask) * 0xF6U;
  return lanes;
}
}  // namespace fixed_digits_detail

// The eight decimal digits of value < 10^8 as the bytes of a word, the first
// in the top byte. Each step splits every lane of the word in two at once,
// quotient in the upper half, remainder in the lower: v + q * (2^L - d) is
// v % d + (q << L). Lanes of 32, 16, 8 bits; none of the products passes its
// lane, and the masks drop what a shift brings down from the lane above.
// Without 64-bit words the lanes of 32 bits are two words of their own.
constexpr std::uint64_t DigitBytes(std::uint64_t value) {
  using fixed_digits_detail::SplitHundredsAndTens;
  // 109951163 = ceil(2^40 / 10^4): (v * 109951163) >> 40 is v / 10^4 for v < 10^8.
  if constexpr (x87::kWordsOf64) {
    return SplitHundredsAndTens(value + ((value * 109951163U) >> 40) * 0xFFFFD8F0ULL);
  } else {
    const auto v = static_cast<std::uint32_t>(value);
    const auto high = static_cast<std::uint32_t>((std::uint64_t{v} * 109951163U) >> 40);
    const std::uint32_t low = v - high * 10000;
    return (std::uint64_t{SplitHundredsAndTens(high)} << 32) | SplitHundredsAndTens(low);
  }
}

// The first significant digit of a DigitBytes word (the single 0 of 0
// kept): the shift that moves it to the top byte, and the digits from it on.
struct LeadingDigit {
  std::uint32_t shift;
  std::uint32_t digits;
};
constexpr LeadingDigit FirstSignificantDigit(std::uint64_t digit_bytes) {
#ifdef REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS
  // The width by conversion: the digits from it, the shift 64 - 8 * digits
  // as the shift takes it, modulo 64.
  const std::uint32_t digits = (x87::BitWidth(digit_bytes | 1U) + 7) / 8;
  return {(0U - 8 * digits) & 63, digits};
#else
  // The leading zeros by an instruction: their whole bytes are the shift
  // (the count is at most 63, so the mask keeps 56 at most).
  const std::uint32_t shift = x87::LeadingZeros(digit_bytes | 1U) & 56U;
  return {shift, 8 - shift / 8};
#endif
}

// A DigitBytes word as eight characters in memory order: the top byte first,
// as a big-endian host stores it. Where a word's unaligned store is byte by
// byte anyway, the bytes are stored top first, without turning the word.
inline void StoreDigits(std::uint64_t digit_bytes, char* out) {
  digit_bytes += 0x3030303030303030ULL;
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
  for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(digit_bytes >> (56 - 8 * i));
#else
  if constexpr (std::endian::native == std::endian::little) {
#if defined(__GNUC__)
    digit_bytes = __builtin_bswap64(digit_bytes);
#else
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i, digit_bytes >>= 8) swapped = (swapped << 8) | (digit_bytes & 0xFF);
    digit_bytes = swapped;
#endif
  }
  std::memcpy(out, &digit_bytes, 8);
#endif
}

}  // namespace repair::console

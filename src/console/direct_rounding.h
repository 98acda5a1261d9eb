// The fixed form's rounded digits worked out from a magnitude's bits alone,
// where that gives what the general steps (ScaleDecimalSteps, ScaledDigits,
// RoundedDigits) would give, and no decision otherwise.
#pragma once

#include <bit>
#include <cstdint>

#include "console/decimal_tables.h"
#include "console/scale_power_of_ten_tables.h"
#include "x87/extended.h"
#include "x87/fpu_state.h"
#include "x87/uint128.h"

namespace repair::console {

// The direct form covers at most this many decimals: M * 10^4 < 2^78.
inline constexpr std::int32_t kDirectDecimals = 4;
// t = magnitude * 10^decimals stays below this, so the value is below
// 10^(16 - decimals) and its rounded digits below 10^16. From 2^50 up a value
// is not taken either: t could pass the limit, or come close to it without
// decimals.
inline constexpr std::uint64_t kDirectLimit = 10000000000000000ULL;
inline constexpr std::int32_t kDirectBinaryExponentEnd = 50;

// For a magnitude from 10 up to 2^50, ScaleDecimalSteps divides at most this
// many times, each time by an exact 10^k from the small table. The error
// bound below counts on both; format_fixed_direct_test counts the steps for
// every binary exponent up there.
inline constexpr std::int32_t kMaxDirectScaleSteps = 2;
// 10^k = 2^k * 5^k is exact in 64 bits of significand while 5^k < 2^64.
inline constexpr std::int32_t kMaxExactPowerOfTen = 27;

namespace direct_detail {
// Entries 0..last of the small table are 10^k exactly: 5^k shifted up to the
// integer bit, exponent k plus 5^k's own.
constexpr bool SmallTableIsExactUpTo(std::int32_t last) {
  std::uint64_t five = 1;
  for (std::int32_t k = 0; k <= last; ++k) {
    const x87::Extended entry = kSmallPowersOfTen[k];
    const auto width = static_cast<std::int32_t>(std::bit_width(five));
    if (entry.exponent() != x87::Extended::kBias + k + width - 1) return false;
    if (entry.significand != five << static_cast<unsigned>(64 - width)) return false;
    if (k < last) five *= 5;
  }
  // 5^(last + 1) no longer fits 64 bits.
  return five > ~std::uint64_t{0} / 5;
}
}  // namespace direct_detail
static_assert(direct_detail::SmallTableIsExactUpTo(kMaxExactPowerOfTen));

// The error bound. The steps give y = round(a' * 10^17), a' = magnitude / 10^E:
// at most kMaxDirectScaleSteps divisions by an exact 10^k and the
// multiplication by the exact 10^17, each rounded to nearest (a relative error
// of at most 2^-64 each), then the rounding to an integer (off by 1/2). The
// rounding place lies j = 17 - E - decimals >= 1 places above y's last, and
// rounding half up there is floor(y / 10^j + 1/2). Below 10 nothing is scaled
// and E = 0; from 10 up a' >= 1, so 10^E is at most the magnitude (times
// 1 + 2^-62). 10^(E + decimals) is therefore at most t + 10^decimals, and 1/2
// of y's unit at most (t + 10^decimals) * 2^63 / 10^17 units of 2^-64 of the
// rounding place. Read in those units, y / 10^j is t off by less than
//   t * ((kMaxDirectScaleSteps + 1) + 1) + (t + 10^decimals) * (2^63 / 10^17 + 1)
//   <= (t + 10^decimals) * 2^kBandShift,
// the first term for the roundings and their products. floor(t + 1/2) is then
// the steps' result whenever t's fraction lies farther than that from 1/2;
// nearer, the steps decide. As t < 10^16, the band stays below 1/8.
inline constexpr unsigned kBandShift = 7;
static_assert((kMaxDirectScaleSteps + 1) + 1 + ((std::uint64_t{1} << 63) / kPowersOfTen[17] + 1) <=
              (1U << kBandShift));

// RoundedDigits(ScaledDigits(a'), E + 1 + decimals) of the general steps for
// the fixed form with 0..4 decimals, from the magnitude's bits; false hands
// the value back to the steps. The steps can raise no condition but the
// precision flag on a normal value below the limit, or on a zero: the direct
// form is taken only when that flag is masked and raised already, so the unit
// ends as the steps leave it.
inline bool DirectRounded(const x87::FpuState& fpu, x87::Extended magnitude, std::int32_t decimals,
                          std::uint64_t& rounded) {
  using x87::Extended;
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
  if (shift <= 63 - kDirectBinaryExponentEnd) return false;
  // t < 2^78 * 2^-79: below 1/2 by far more than the band, so rounded down to 0.
  if (shift >= 79) {
    rounded = 0;
    return true;
  }
  // t in 64.64 fixed point; t * 2^50 < 2^128. The bits shifted out at the
  // right lie below the band's edges, which are whole units of 2^-64.
  const x87::Uint128 product =
      x87::Multiply64(magnitude.significand, kPowersOfTen[static_cast<std::size_t>(decimals)]);
  const auto s = static_cast<unsigned>(shift);
  const x87::Uint128 fixed = s <= 64 ? product << (64 - s) : product >> (s - 64);
  const std::uint64_t whole = fixed.High();
  const std::uint64_t fraction = fixed.Low();
  // One below the limit, so that the rounded digits stay below it.
  if (whole >= kDirectLimit - 1) return false;
  // The band 1/2 - w .. 1/2 + w, edges included, w = (whole + 10^decimals) *
  // 2^kBandShift units of 2^-64, above the bound as t < whole + 1: fraction -
  // 1/2 + w is at most 2w there, in arithmetic modulo 2^64 (w < 2^61).
  const std::uint64_t band = (whole + kPowersOfTen[static_cast<std::size_t>(decimals)]) << kBandShift;
  if ((fraction ^ Extended::kIntegerBit) + band <= 2 * band) return false;
  rounded = whole + (fraction >> 63);
  return true;
}

}  // namespace repair::console

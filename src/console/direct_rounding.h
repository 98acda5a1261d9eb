// The fixed form's rounded digits worked out from a magnitude's bits alone,
// where that gives what the general steps (ScaleDecimalSteps, ScaledDigits,
// RoundedDigits) would give, and no decision otherwise.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "console/decimal_tables.h"
#include "console/fixed_digits.h"
#include "console/scale_power_of_ten_tables.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"
#include "x87/uint128.h"

namespace repair::console {

// The direct form covers at most this many decimals: its fraction stays below
// 10^4, and the band below 2^61.
inline constexpr std::int32_t kDirectDecimals = 4;
// Its scale 10^decimals is a factor of 32 bits.
static_assert(kPowersOfTen[kDirectDecimals] <= 0xFFFFFFFFU);
// t = magnitude * 10^decimals stays below this, so the value is below
// 10^(16 - decimals): the steps round it at a place below 18, and its
// rounded digits stay within the fast writer's sixteen places.
inline constexpr std::uint64_t kDirectLimit = kPowersOfTen[16];
// The direct form takes a magnitude of 1 or more for `decimals` only from
// this shift on (magnitude = significand * 2^-shift): its integer part is
// then below 2^(64 - shift), which is two below 10^(16 - decimals) at most,
// so that t stays below the limit and so do the rounded digits, carry
// included. From 2^(64 - shift) to the limit the steps decide.
inline constexpr std::array<std::int32_t, kDirectDecimals + 1> kDirectLeastShift = [] {
  std::array<std::int32_t, kDirectDecimals + 1> least{};
  for (std::size_t d = 0; d < least.size(); ++d) {
    std::int32_t shift = 1;
    while ((std::uint64_t{1} << (64 - shift)) > kDirectLimit / kPowersOfTen[d] - 1) ++shift;
    least[d] = shift;
  }
  return least;
}();
static_assert(kDirectLeastShift[0] == 11 && kDirectLeastShift[2] == 18);

// For a magnitude from 10 up to the direct form's end (below 2^53), ScaleDecimalSteps
// divides at most this many times, each time by an exact 10^k from the small
// table. The error bound below counts on both; format_fixed_direct_test
// counts the steps for every binary exponent up there.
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
// rounding place lies j = 17 - E - decimals >= 1 places above y's last (as
// t < 10^16), so the steps round there, and rounding half up there is
// floor(y / 10^j + 1/2). Below 10 nothing is scaled and E = 0; from 10 up
// a' >= 1, so 10^E is at most the magnitude (times 1 + 2^-62). 10^(E +
// decimals) is therefore at most max(t, 10^decimals), and 1/2 of y's unit at
// most max(t, 10^decimals) * (2^63 / 10^17 + 1) units of 2^-64 of the
// rounding place. Read in those units, y / 10^j is t off by less than
//   t * ((kMaxDirectScaleSteps + 1) + 1) + max(t, 10^decimals) * (2^63 / 10^17 + 1),
// the first term for the roundings and their products. floor(t + 1/2) is then
// the steps' result whenever t's fraction lies farther than that from 1/2;
// nearer, the steps decide. The direct form sees t's fraction to 2^-64 of the
// value, cut below 1 (at most 10^decimals units more); with that, a band of
// half width (integer part + 1) * 10^decimals * 2^kBandShift, which is at
// least max(t, 10^decimals) * 2^kBandShift, covers every term.
inline constexpr unsigned kBandShift = 7;
static_assert((kMaxDirectScaleSteps + 1) + 1 + ((std::uint64_t{1} << 63) / kPowersOfTen[17] + 1) +
                  1 <=
              (1U << kBandShift));
// The band's half width shifted up from the integer part + 1: 10^decimals
// rounded up to a power of two, times 2^kBandShift.
inline constexpr std::array<unsigned, kDirectDecimals + 1> kBandShifts = [] {
  std::array<unsigned, kDirectDecimals + 1> shifts{};
  for (std::size_t d = 0; d < shifts.size(); ++d)
    shifts[d] = kBandShift + static_cast<unsigned>(std::bit_width(kPowersOfTen[d] - 1));
  return shifts;
}();
// Below 2^61 even for the largest integer part taken (below 2^(64 - least)).
static_assert([] {
  for (std::size_t d = 0; d < kBandShifts.size(); ++d) {
    const std::uint64_t largest = std::uint64_t{1} << (64 - kDirectLeastShift[d]);
    if (largest >= (std::uint64_t{1} << (61 - kBandShifts[d]))) return false;
  }
  return true;
}());

// Whether the direct form may stand in for the steps on this unit. The
// steps can raise no condition but the precision flag on a normal value
// below the limit, or on a zero: the direct form is taken only when that flag
// is masked and raised already, so the unit ends as the steps leave it.
// No operation on numbers changes it back: only a new control word or
// cleared flags do.
inline bool DirectRoundingAllowed(const x87::FpuState& fpu) {
  return (fpu.status & fpu.control & x87::kExPrecision) != 0;
}

namespace direct_detail {
// The usual magnitude, from 1 up to 2^(64 - least) (shift in least..63),
// which splits at its point at once.
constexpr bool SplitsAtOnce(std::int32_t binary_exponent, std::size_t d) {
  return static_cast<std::uint32_t>(binary_exponent) <=
         static_cast<std::uint32_t>(63 - kDirectLeastShift[d]);
}

// The direct form from the magnitude's integer part and its bits below the
// point, with `d` decimals: false hands the value back to the steps.
inline bool RoundedFromSplit(std::uint64_t integer, std::uint64_t bits, std::size_t d,
                             FixedParts& parts) {
  // t = integer * 10^d + digits + rest * 2^-64.
  const std::uint64_t scale = kPowersOfTen[d];
  const x87::Uint128 product = x87::Multiply64By32(bits, static_cast<std::uint32_t>(scale));
  const std::uint64_t rest = product.Low();
  // The band 1/2 - w .. 1/2 + w, edges included: there rest + w is from 1/2
  // to 1/2 + 2w (w < 2^61), so its top bit is set and that of rest + w - 2w
  // - 1 clear; anywhere else one of them is not. Read from the top bits, the
  // test needs no constant of 1/2, which some targets build for each value.
  const std::uint64_t band = (integer << kBandShifts[d]) + (std::uint64_t{1} << kBandShifts[d]);
  const std::uint64_t above_low_edge = rest + band;
  if (((above_low_edge & ~(above_low_edge - 2 * band - 1)) >> 63) != 0) return false;
  const std::uint64_t fraction = product.High() + (rest >> 63);
  // A fraction rounded up to 10^decimals carries into the integer part.
  const bool carry = fraction == scale;
  parts.integer = integer + (carry ? 1 : 0);
  parts.fraction = carry ? 0 : fraction;
  return true;
}

// A magnitude's split at its point where it splits at once: the integer part
// m >> shift (magnitude = m * 2^-shift), and the bits below the point.
inline bool RoundedAtOnce(x87::Extended magnitude, std::size_t d, FixedParts& parts) {
  const auto s = static_cast<unsigned>(63 - (magnitude.exponent() - x87::Extended::kBias));
  const std::uint64_t m = magnitude.significand;
  return RoundedFromSplit(m >> s, m << (64 - s), d, parts);
}
}  // namespace direct_detail

// RoundedDigits(ScaledDigits(a'), E + 1 + decimals) of the general steps for
// the fixed form with 0..4 decimals, split at the point, from the magnitude's
// bits, on a unit where DirectRoundingAllowed holds (for a caller that checks
// that once for many values); false hands the value back to the steps.
inline bool DirectRoundedWhereAllowed(x87::Extended magnitude, std::int32_t decimals,
                                      FixedParts& parts) {
  using x87::Extended;
  if (decimals < 0 || decimals > kDirectDecimals) return false;
  const std::uint64_t m = magnitude.significand;
  if ((m & Extended::kIntegerBit) == 0) [[unlikely]] {
    // Zero; an unnormal is no number to the unit, and prints as "Nan", and a
    // denormal operand would raise its own flag.
    if (magnitude.exponent() != 0 || m != 0) return false;
    parts = {};
    return true;
  }
  const std::int32_t binary_exponent = magnitude.exponent() - Extended::kBias;
  const auto d = static_cast<std::size_t>(decimals);
  if (direct_detail::SplitsAtOnce(binary_exponent, d)) [[likely]] {
    return direct_detail::RoundedAtOnce(magnitude, d, parts);
  }
  // From 2^(64 - least) up: too close to the limit, or past it.
  const std::int32_t shift = 63 - binary_exponent;
  if (shift < 64) return false;
  // Below 1 the bits below the point, those below 2^-64 cut off. t < 2^64 *
  // 10^4 * 2^-79 < 1/2 by far more than the band: rounded down to 0. A
  // pseudo-denormal (exponent 0, integer bit set) is no value for the direct
  // form: as an operand it raises the denormal flag.
  if (shift >= 79) {
    if (magnitude.exponent() == 0) return false;
    parts = {};
    return true;
  }
  return direct_detail::RoundedFromSplit(0, m >> static_cast<unsigned>(shift - 64), d, parts);
}

// DirectRoundedWhereAllowed of a double's magnitude, given as its bit
// pattern with the sign bit clear, widened; false also for a magnitude that
// does not widen by FpuFromNormalDouble, with the unit untouched. The usual
// magnitude, which splits at once, is tested first: it is normal.
inline bool DirectRoundedDoubleWhereAllowed(std::uint64_t magnitude_bits, std::int32_t decimals,
                                            FixedParts& parts) {
  x87::Extended magnitude;
  if (decimals >= 0 && decimals <= kDirectDecimals) [[likely]] {
    const auto d = static_cast<std::size_t>(decimals);
    // The double's exponent field less its bias.
    const std::int32_t binary_exponent = static_cast<std::int32_t>(magnitude_bits >> 52) - 1023;
    if (direct_detail::SplitsAtOnce(binary_exponent, d) &&
        x87::FpuFromNormalDouble(magnitude_bits, magnitude)) [[likely]] {
      return direct_detail::RoundedAtOnce(magnitude, d, parts);
    }
  }
  return x87::FpuFromNormalDouble(magnitude_bits, magnitude) &&
         DirectRoundedWhereAllowed(magnitude, decimals, parts);
}

// DirectRoundedWhereAllowed, on a unit where that is not known.
inline bool DirectRounded(const x87::FpuState& fpu, x87::Extended magnitude, std::int32_t decimals,
                          FixedParts& parts) {
  return DirectRoundingAllowed(fpu) && DirectRoundedWhereAllowed(magnitude, decimals, parts);
}

}  // namespace repair::console

// Inline paths for short chains of operations that start from doubles or end
// in one (bit patterns): what the chain gives, bits, flags and faults,
// decided where that is certain, and otherwise the chain of fpu_fast.h
// operations or a refusal that leaves the chain to the caller, so that a
// fault is still delivered from a general operation called in the caller.
#pragma once

#include <bit>
#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_fast.h"
#include "x87/fpu_internal.h"
#include "x87/fpu_state.h"

namespace repair::x87 {

// FpuCompare(state, FpuFromDouble(state, double_bits), +0). Always inline,
// as the mean below.
[[gnu::always_inline]] inline FpuOrder FpuCompareDoubleWithZeroFast(FpuState& state, std::uint64_t double_bits) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSmallestNormal = std::uint64_t{1} << 52;
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  // Normal doubles and infinities widen without a flag and are ordered
  // against zero by their sign alone; the positive ones first, as the most
  // frequent by far.
  if (double_bits - kSmallestNormal <= kInfinity - kSmallestNormal) [[likely]] return FpuOrder::kGreater;
  if (double_bits - (kSign | kSmallestNormal) <= kInfinity - kSmallestNormal) return FpuOrder::kLess;
  // Either zero equals +0, and nothing is raised.
  if ((double_bits << 1) == 0) return FpuOrder::kEqual;
  // Subnormals raise denormal on the way in; NaNs make the compare invalid.
  return FpuCompare(state, FpuFromDouble(state, double_bits), Extended{});
}

// FpuToDouble(state, FpuMultiply(state, FpuAdd(state, FpuFromDouble(state, a_bits),
// FpuFromDouble(state, b_bits)), 0.5)): the mean of two doubles by the unit's
// steps. Always inline: a fault of the general operations is charged to the
// caller's code, as for the single operations.
[[gnu::always_inline]] inline std::uint64_t FpuMeanOfDoublesFast(FpuState& state, std::uint64_t a_bits,
                                                                 std::uint64_t b_bits) {
  using namespace fpu_detail;
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
  constexpr std::uint64_t kSmallestNormal = kFraction + 1;
  constexpr std::uint64_t kNormalSpan = (std::uint64_t{0x7FF} << 52) - kSmallestNormal;
  const std::uint64_t a_magnitude = a_bits & ~kSign;
  const std::uint64_t b_magnitude = b_bits & ~kSign;
  // Two normal doubles widen without a flag, and their sum is a normal
  // extended value far inside its range: no operand or range condition but
  // inexact, and the product by 0.5 only lowers the exponent, exactly.
  if (a_magnitude - kSmallestNormal < kNormalSpan && b_magnitude - kSmallestNormal < kNormalSpan) [[likely]] {
    const bool a_larger = a_magnitude >= b_magnitude;
    const std::uint64_t large = a_larger ? a_magnitude : b_magnitude;
    const std::uint64_t small = a_larger ? b_magnitude : a_magnitude;
    const std::uint64_t sign = (a_larger ? a_bits : b_bits) & kSign;
    const auto distance = static_cast<std::uint32_t>((large >> 52) - (small >> 52));
    // The exact sum as high:low, the larger significand's top bit at bit 62
    // of `high`. The smaller one then reaches down to bit 10 - distance of
    // `high`, within `low` below 64 places; farther ones go the general way.
    const std::uint64_t x = ((large & kFraction) | kSmallestNormal) << 10;
    const std::uint64_t t = ((small & kFraction) | kSmallestNormal) << 10;
    const std::uint64_t negate = std::uint64_t{0} - ((a_bits ^ b_bits) >> 63);
    if (distance < 64) [[likely]] {
      const std::uint64_t y_high = t >> distance;
      const std::uint64_t y_low = (t << 1) << (63 - distance);
      // Negated through a mask when the signs differ: for varied values a
      // coin toss. The borrow of the low half: the high half of x has none.
      std::uint64_t high = x + ((y_high ^ negate) - negate) - (negate & static_cast<std::uint64_t>(y_low != 0));
      std::uint64_t low = (y_low ^ negate) - negate;
      // x - x: +0, halved and stored as it is, nothing raised. Any other sum
      // is at least 2^9 in `high`.
      if (high == 0) return 0;
      const auto shift = static_cast<unsigned>(std::countl_zero(high));
      high = (high << shift) | ((low >> 1) >> (63 - shift));
      low <<= shift;
      // Rounded to 64 bits; a carry out of them becomes bit 53 of `kept`, the
      // next binade.
      const std::uint64_t sig = high + (RoundingIncrement(high, low) & 1U);
      const std::uint64_t kept = (sig >> 11) | (static_cast<std::uint64_t>(sig == 0) << 53);
      const std::uint64_t rest = sig << 53;
      const std::uint64_t rounded = kept + (RoundingIncrement(kept, rest) & 1U);
      const auto flags = static_cast<std::uint16_t>((low | rest) != 0 ? kExPrecision : 0);
      // The double exponent of the half sum, before any carry.
      const std::int32_t exponent = static_cast<std::int32_t>(large >> 52) - static_cast<std::int32_t>(shift);
      // A normal double, with room for a carry, which the sum below takes
      // into the exponent field. Tiny means go the general way.
      if (static_cast<std::uint32_t>(exponent - 1) < 0x7FDU && AcceptOrDecline(state, flags)) [[likely]] {
        return sign | ((static_cast<std::uint64_t>(exponent - 1) << 52) + rounded);
      }
    }
  }
  // Zeros, subnormals, infinities, NaNs, values far apart, tiny means and
  // flags that fault: the steps themselves.
  const Extended a = FpuFromDoubleFast(state, a_bits);
  const Extended b = FpuFromDoubleFast(state, b_bits);
  constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
  return FpuToDoubleFast(state, FpuMultiplyFast(state, FpuAddFast(state, a, b), kOneHalf));
}

// FpuToDouble(state, FpuDivide(state, FpuFromUint64(m), divisor)) for m != 0
// and a normal positive divisor with reciprocal = InvariantReciprocal of its
// significand, such as a power of ten: the quotient rounded to 64 bits, then
// to 53, in integers. Taken when the quotient stays in its binade and the
// double is normal, and no flag but a masked precision flag is raised; false
// leaves the state as it was, for the caller to run the two operations.
[[gnu::always_inline]] inline bool FpuQuotientToDoubleFast(FpuState& state, std::uint64_t m,
                                                           Extended divisor, std::uint64_t reciprocal,
                                                           std::uint64_t& bits) {
  using namespace fpu_detail;
  const auto shift = static_cast<unsigned>(std::countl_zero(m));
  const std::uint64_t a = m << shift;
  const std::uint64_t b = divisor.significand;
  // As DivideFiniteWith: a * 2^63 or a * 2^64 over b, a 64-bit quotient.
  const auto up = static_cast<unsigned>(a >= b);
  const std::int32_t exponent = (kBias + 63 - static_cast<std::int32_t>(shift)) -
                                static_cast<std::int32_t>(divisor.exponent()) + kBias - 1 +
                                static_cast<std::int32_t>(up);
  std::uint64_t remainder = 0;
  const std::uint64_t quotient =
      DivideByInvariant(a >> up, (a << 63) & (std::uint64_t{0} - up), b, reciprocal, remainder);
  const std::uint64_t rest = b - remainder;
  const std::uint64_t extra = (static_cast<std::uint64_t>(remainder >= rest) << 63) |
                              static_cast<std::uint64_t>((remainder != 0) & (remainder != rest));
  // The extended quotient; a carry out of its 64 bits is the next binade.
  const std::uint64_t sig = quotient + (RoundingIncrement(quotient, extra) & 1U);
  // Then the store: RoundPackDoubleNormal's step, its tests merged with the
  // carry test above. Through the shared step it took six more instructions
  // per value read.
  const std::int32_t biased = exponent - (kBias - 1023);
  const std::uint64_t kept = sig >> 11;
  const std::uint64_t rest_bits = sig << 53;
  const std::uint64_t rounded = kept + (RoundingIncrement(kept, rest_bits) & 1U);
  if (sig == 0 || static_cast<std::uint32_t>(biased - 1) >= 0x7FEU || (rounded >> 53) != 0) return false;
  const auto flags = static_cast<std::uint16_t>((extra | rest_bits) != 0 ? kExPrecision : 0);
  if (!AcceptOrDecline(state, flags)) return false;
  bits = (static_cast<std::uint64_t>(biased) << 52) | (rounded & ((std::uint64_t{1} << 52) - 1));
  return true;
}

}  // namespace repair::x87

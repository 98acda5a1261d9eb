// Pieces shared by the operations of the emulated unit: operand classes, the
// exact results, the round-and-pack step, NaN selection, and each
// operation's common case (normal operands), which the inline operations of
// fpu.h and the general forms in the operation files both take from here.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <type_traits>

#include "x87/bit_count.h"
#include "x87/extended.h"
#include "x87/fpu_result.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"
#include "x87/uint128.h"

namespace repair::x87::fpu_detail {

inline constexpr std::uint64_t kQuietBit = 0x4000000000000000ULL;
inline constexpr std::uint64_t kHalf = 0x8000000000000000ULL;  // guard bit of `extra`
inline constexpr std::int32_t kBias = Extended::kBias;

// The real indefinite: what an invalid operation gives when it has no NaN operand.
inline constexpr Extended kDefaultNaN = Extended::Make(true, 0x7FFF, 0xC000000000000000ULL);
inline constexpr std::uint64_t kDefaultNaNDouble = 0xFFF8000000000000ULL;

// A normal operand: exponent 1..7FFE with the integer bit set. Every other
// encoding takes the general form of its operation.
constexpr bool IsNormal(Extended a) {
  return static_cast<std::uint16_t>(a.exponent() - 1U) < 0x7FFEU && (a.significand >> 63) != 0;
}
// The common case of every operation on two operands.
constexpr bool AreNormal(Extended a, Extended b) {
  return IsNormal(a) && IsNormal(b);
}
constexpr bool IsZero(Extended a) {
  return a.exponent() == 0 && a.significand == 0;
}
// Extended subnormal (integer bit 0) or pseudo-denormal (integer bit 1).
constexpr bool IsDenormal(Extended a) {
  return a.exponent() == 0 && a.significand != 0;
}
constexpr bool IsInfinity(Extended a) {
  return a.exponent() == 0x7FFF && a.significand == Extended::kIntegerBit;
}
constexpr bool IsNaN(Extended a) {
  return a.exponent() == 0x7FFF && (a.significand >> 63) != 0 && (a.significand << 1) != 0;
}
constexpr bool IsSignalingNaN(Extended a) {
  return IsNaN(a) && (a.significand & kQuietBit) == 0;
}
// Unnormals, pseudo-infinities and pseudo-NaNs: the 387 and later refuse them.
constexpr bool IsUnsupported(Extended a) {
  return a.exponent() != 0 && (a.significand >> 63) == 0;
}

// A finite non-zero operand with its significand normalized (integer bit set)
// and its biased exponent, which is 1 - shift for a subnormal (it may be <= 0).
struct Unpacked {
  std::int32_t exponent;
  std::uint64_t significand;
};
constexpr Unpacked UnpackFinite(Extended a) {
  if (a.exponent() != 0) return {a.exponent(), a.significand};
  // A subnormal is valued with exponent 1, like a pseudo-denormal.
  const int shift = std::countl_zero(a.significand);
  return {1 - shift, a.significand << shift};
}
// The same for an operand known to be normal, without the test.
constexpr Unpacked UnpackNormal(Extended a) {
  return {a.exponent(), a.significand};
}
// An integer m != 0, normalized: the operand that the exact conversion of m gives.
constexpr Unpacked UnpackUint64(std::uint64_t m) {
  assert(m != 0);
  const unsigned shift = LeadingZeros(m);
  return {kBias + 63 - static_cast<std::int32_t>(shift), m << shift};
}

// A double's magnitude (its bit pattern without the sign bit) is normal,
// neither zero, subnormal, infinity nor NaN: its exponent field is 1..7FE.
// A whole pattern passes the test only when its sign bit is clear as well
// (the field is then above 7FF), so on a pattern it says positive and normal.
inline constexpr std::uint64_t kDoubleSignBit = std::uint64_t{1} << 63;
constexpr bool IsNormalMagnitude(std::uint64_t magnitude) {
  if constexpr (kWordsOf64) {
    // One subtraction and one comparison, with no shift: the normal
    // magnitudes are the patterns from the smallest normal up to infinity,
    // excluded.
    constexpr std::uint64_t kSmallestNormal = std::uint64_t{1} << 52;
    constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
    return magnitude - kSmallestNormal < kInfinity - kSmallestNormal;
  } else {
    // Without 64-bit words, the field in one word: the high word's test.
    return static_cast<std::uint32_t>(magnitude >> 52) - 1 < 0x7FEU;
  }
}
// A double's bit pattern is normal, of either sign; and widened exactly, its
// exponent rebiased and its integer bit made explicit.
constexpr bool IsNormalDouble(std::uint64_t bits) {
  return IsNormalMagnitude(bits & ~kDoubleSignBit);
}
constexpr Unpacked WidenNormalDouble(std::uint64_t bits) {
  // 16383 - 1023: from the double bias to the extended bias. The exponent
  // bits leave at the top, or land on the integer bit.
  return {static_cast<std::int32_t>((bits >> 52) & 0x7FFU) + (kBias - 1023),
          Extended::kIntegerBit | (bits << 11)};
}

// Shifts sig:extra right by `distance` >= 1, folding every lost bit into the
// lowest bit of extra so that rounding still sees it.
constexpr void ShiftRightJam(std::uint64_t& sig, std::uint64_t& extra, std::int32_t distance) {
  assert(distance >= 1);
  if (distance < 64) {
    const auto d = static_cast<unsigned>(distance);
    extra = (sig << (64U - d)) | (extra != 0 ? 1U : 0U);
    sig >>= d;
  } else {
    extra = (distance == 64 ? sig : (sig != 0 ? 1U : 0U)) | (extra != 0 ? 1U : 0U);
    sig = 0;
  }
}

// An exact value before its rounding: (-1)^sign * (sig + extra / 2^64) *
// 2^(exponent - 16383 - 63), sig's integer bit set, exponent unbounded. Every
// operation forms one and hands it to the round-and-pack step of its format.
struct Exact {
  bool sign;
  std::int32_t exponent;
  std::uint64_t sig;
  std::uint64_t extra;  // the bits below sig: guard bit on top, then sticky
};

// Nearest even: up above one half, and at one half when the last bit is
// odd; an odd last bit lowers the bar to the half itself. Without 64-bit
// words the same test on the high word: above the half's 2^31, or at it
// with anything below it or an odd last bit.
constexpr std::uint64_t RoundingIncrement(std::uint64_t sig, std::uint64_t extra) {
  if constexpr (kWordsOf64) {
    return static_cast<std::uint64_t>(extra > kHalf - (sig & 1U));
  } else {
    using uint128_detail::High32;
    using uint128_detail::Low32;
    const bool below_or_odd = ((Low32(extra) | (Low32(sig) & 1U)) != 0);
    return static_cast<std::uint64_t>(High32(extra) > 0x80000000U - (below_or_odd ? 1U : 0U));
  }
}

// The 64-bit rounding of an exact value's significand, the exponent range
// aside. `sig` is 0 when it carried out into the next binade (the value
// 2^64: a rounded significand is 0 no other way); `lost` is non-zero when
// the rounding was inexact.
struct Rounded64 {
  std::uint64_t sig;
  std::uint64_t lost;
};
[[gnu::always_inline]] constexpr Rounded64 RoundSignificand(std::uint64_t sig,
                                                            std::uint64_t extra) {
  return {sig + RoundingIncrement(sig, extra), extra};
}
constexpr std::uint16_t InexactIf(std::uint64_t lost) {
  return static_cast<std::uint16_t>(lost != 0 ? kExPrecision : 0);
}

// The round-and-pack step of the extended format: `exact` rounded to nearest
// even. `flags` holds the operand flags gathered so far. The common case (a
// normal result that does not carry into the next binade) is inline; the
// rest is RoundPackExtendedRare.
Result RoundPackExtendedRare(const Exact& exact, std::uint16_t flags);

[[gnu::always_inline]] inline Result RoundPackExtended(const Exact& exact, std::uint16_t flags) {
  const Rounded64 r = RoundSignificand(exact.sig, exact.extra);
  if (static_cast<std::uint32_t>(exact.exponent - 1) < 0x7FFEU && r.sig != 0) [[likely]] {
    const auto sign_exponent = static_cast<std::uint16_t>(
        (exact.sign ? 0x8000U : 0U) | static_cast<std::uint32_t>(exact.exponent));
    return Result(Extended{r.sig, sign_exponent},
                  static_cast<std::uint16_t>(flags | InexactIf(r.lost)));
  }
  return RoundPackExtendedRare(exact, flags);
}

// The bits below an exact significand as they are. A form that holds them
// implicitly (RemainderBelow, a division's remainder) gives the same two
// answers, Bits() and whether any is set, and works the bits out only where
// they decide.
struct BitsBelow {
  std::uint64_t extra;
  [[nodiscard]] constexpr bool Nonzero() const { return extra != 0; }
  [[nodiscard]] constexpr std::uint64_t Bits() const { return extra; }
};

// The round-and-pack step of a store to double: the exact significand
// sig + extra / 2^64 (extra as `lower` gives it) rounded to 64 bits, as the
// operation that gave it rounds, and then to the double's 53 (with extra 0,
// a stored extended value, rounded once). The exponent is biased by 16383 as in the extended
// format. The common case, shared with the inline stores: true with the
// result when it is a normal double below the top binade; false leaves
// `result` as it was.
template <typename Below>
[[gnu::always_inline]] inline bool RoundPackDoubleNormal(bool sign, std::int32_t exponent,
                                                         std::uint64_t sig, Below lower,
                                                         std::uint16_t flags,
                                                         DoubleResult& result) {
  // The rounding bits and the last kept bit fit 32 bits: without 64-bit
  // words they are worked on in one word rather than a pair.
  using Word = std::conditional_t<kWordsOf64, std::uint64_t, std::uint32_t>;
  constexpr Word kRoundingBits = 0x7FF;  // the 11 below a double's 53
  constexpr Word kHalfway = 0x400;
  const std::uint64_t kept = sig >> 11;
  // Nearest even, as RoundingIncrement: up above the halfway point, and at
  // it when the last kept bit is odd, which counts as one more below it.
  const Word below = (static_cast<Word>(sig) & kRoundingBits) + (static_cast<Word>(kept) & 1U);
  // The 64-bit rounding adds at most one to the rounding bits first, which
  // decides only where they are at the halfway point: below it they stay at
  // or under it, above it they stay above, and a carry into the kept bits
  // (0x7FF + 1) is above it and goes up by one, which is the carry itself.
  Word up = below > kHalfway ? 1U : 0U;
  if (below == kHalfway) [[unlikely]]
    up = static_cast<Word>(RoundingIncrement(sig, lower.Bits()));
  const std::uint64_t rounded = kept + up;
  // 16383 - 1023: from the extended bias to the double bias. Below the top
  // binade a carry into the next one is room enough: the sum below takes it
  // into the exponent field, past the integer bit.
  const std::int32_t biased = exponent - (kBias - 1023);
  if (static_cast<std::uint32_t>(biased - 1) >= 0x7FDU) return false;
  result.bits =
      (std::uint64_t{sign} << 63) | ((static_cast<std::uint64_t>(biased - 1) << 52) + rounded);
  // Exact only with nothing below the 53 bits, and then the 64-bit step
  // had nothing to round either.
  // Inexact as a rule: bits below a double's 53 are all but certain.
  std::uint16_t inexact = 0;
  if (lower.Nonzero() || (static_cast<Word>(sig) & kRoundingBits) != 0) [[likely]]
    inexact = kExPrecision;
  result.flags = static_cast<std::uint16_t>(flags | inexact);
  return true;
}

DoubleResult RoundPackDoubleRare(bool sign, std::int32_t exponent, std::uint64_t sig,
                                 std::uint16_t flags);

inline DoubleResult RoundPackDouble(bool sign, std::int32_t exponent, std::uint64_t sig,
                                    std::uint16_t flags) {
  DoubleResult result{};
  if (RoundPackDoubleNormal(sign, exponent, sig, BitsBelow{0}, flags, result)) [[likely]]
    return result;
  return RoundPackDoubleRare(sign, exponent, sig, flags);
}

// The exact value rounded to 64 bits and then stored: an operation's result
// taken straight into a double, as a fused fast form does. A normal double
// is far inside the extended range, so the 64-bit step is one of a normal
// value. False (with `result` as it was) unless the double is normal.
[[gnu::always_inline]] inline bool RoundPackExtendedThenDoubleNormal(const Exact& exact,
                                                                     std::uint16_t flags,
                                                                     DoubleResult& result) {
  return RoundPackDoubleNormal(exact.sign, exact.exponent, exact.sig, BitsBelow{exact.extra}, flags,
                               result);
}

// The exact product of finite non-zero operands with normalized significands.
[[gnu::always_inline]] inline Exact ProductOf(bool sign, Unpacked a, Unpacked b) {
  assert((a.significand >> 63) != 0 && (b.significand >> 63) != 0);
  // Two normalized 64-bit significands give a 127- or 128-bit product.
  // Normalized by a shift of 0 or 1 rather than a branch: which one is a coin toss.
  Uint128 product = Multiply64(a.significand, b.significand);
  const auto shift = static_cast<unsigned>(1U - static_cast<unsigned>(product.High() >> 63));
  product <<= shift;
  return {sign, a.exponent + b.exponent - kBias + 1 - static_cast<std::int32_t>(shift),
          product.High(), product.Low()};
}

// The rounding bits of a quotient from its remainder against half the
// divisor, without overflowing: the guard bit from remainder >= rest (never
// for a zero remainder, whose rest is the divisor), the sticky bit unless it
// is zero or exactly half. Flags rather than branches: for varied operands
// each is a coin toss. At or above one half the sticky bit is whether it is
// more, below one half whether anything is left at all. Non-zero exactly
// when the remainder is.
struct RemainderBelow {
  std::uint64_t remainder;
  std::uint64_t divisor;
  [[nodiscard]] constexpr bool Nonzero() const { return remainder != 0; }
  [[nodiscard]] constexpr std::uint64_t Bits() const {
    const std::uint64_t rest = divisor - remainder;
    const bool upper = remainder >= rest;
    return (static_cast<std::uint64_t>(upper) << 63) |
           static_cast<std::uint64_t>(remainder != (upper ? rest : 0));
  }
};

// The exact quotient as a 64-bit quotient and the remainder that holds its
// rounding bits: `divide(high, low, remainder)` divides high:low (high below
// the divisor) by the divisor's significand.
struct Division {
  bool sign;
  std::int32_t exponent;
  std::uint64_t quotient;
  RemainderBelow below;
};
template <typename Divide>
[[gnu::always_inline]] inline Division DivisionOf(bool sign, Unpacked a, Unpacked b,
                                                  Divide divide) {
  assert((a.significand >> 63) != 0 && (b.significand >> 63) != 0);
  // The numerator is placed so that the quotient has exactly 64 bits and fits
  // one 128-by-64 division; the remainder gives the rounding bits.
  // a * 2^63 when a >= b (the high half a / 2 is below the divisor's 2^63 and
  // more), else a * 2^64: chosen by a shift, as which one is a coin toss.
  const auto up = static_cast<unsigned>(a.significand >= b.significand);
  const std::int32_t exponent = a.exponent - b.exponent + kBias - 1 + static_cast<std::int32_t>(up);
  const std::uint64_t high = a.significand >> up;
  const std::uint64_t low = (a.significand & up) << 63;
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = divide(high, low, remainder);
  return {sign, exponent, quotient, {remainder, b.significand}};
}

// A quotient rounded to 64 bits and then stored, as for an exact value.
[[gnu::always_inline]] inline bool RoundPackExtendedThenDoubleNormal(const Division& quotient,
                                                                     std::uint16_t flags,
                                                                     DoubleResult& result) {
  return RoundPackDoubleNormal(quotient.sign, quotient.exponent, quotient.quotient, quotient.below,
                               flags, result);
}

// The exact quotient, as a 64-bit quotient and rounding bits.
template <typename Divide>
[[gnu::always_inline]] inline Exact QuotientOf(bool sign, Unpacked a, Unpacked b, Divide divide) {
  const Division d = DivisionOf(sign, a, b, divide);
  return {d.sign, d.exponent, d.quotient, d.below.Bits()};
}

// The two ways of dividing high:low by a significand: the divide instruction
// (or its portable form), and the divisor's precomputed reciprocal
// (InvariantReciprocal), which gives the same quotient and remainder.
[[gnu::always_inline]] inline auto WideDivision(std::uint64_t divisor) {
  return [divisor](std::uint64_t high, std::uint64_t low, std::uint64_t& remainder) {
    return Divide128By64(Uint128(high, low), divisor, remainder);
  };
}
[[gnu::always_inline]] inline auto InvariantDivision(std::uint64_t divisor,
                                                     std::uint64_t reciprocal) {
  return [divisor, reciprocal](std::uint64_t high, std::uint64_t low, std::uint64_t& remainder) {
    return DivideByInvariant(high, low, divisor, reciprocal, remainder);
  };
}

// The exact sum of two magnitudes with normalized significands, `big` of
// biased exponent `exponent` and `small` `distance` >= 0 binades below and no
// larger, or their difference for `subtract`, with bits far below the
// rounding bits folded into a sticky bit, which leaves every rounding as the
// exact sum's; `sign` is the larger one's. False for an exact zero (x - x).
// On two 64-bit words: big's integer bit at bit 125, so that two bits of
// headroom leave the sum's leading bit below the top unless the high word
// cancels, and 62 bits below big for the rounding bits.
[[gnu::always_inline]] inline bool AlignedSumOf(bool sign, std::int32_t exponent, std::uint64_t big,
                                                std::uint64_t small, std::int32_t distance,
                                                bool subtract, Exact& sum_out) {
  assert(distance >= 0 && (distance > 0 || big >= small));
  std::uint64_t small_high = 0;
  std::uint64_t small_low = 0;
  if (distance < 63) [[likely]] {
    // Nothing is shifted out.
    const auto d = static_cast<unsigned>(distance);
    small_high = (small >> 2) >> d;
    small_low = small << (62U - d);
  } else if (distance < 126) {
    const auto d = static_cast<unsigned>(distance - 62);
    small_low = (small >> d) | ((small << (64U - d)) != 0 ? 1U : 0U);
  } else {
    // Far below the rounding bits: only its presence matters.
    small_low = 1;
  }
  // The lowest bits of the larger one are 0, so a jammed bit keeps the
  // result off every rounding boundary, for subtraction as well.
  // For a difference the smaller one is complemented through a mask and 1
  // added, as the low word's carry: the signs of varied operands are a coin
  // toss, and a branch on them would miss half the time.
  const std::uint64_t negate = std::uint64_t{0} - static_cast<std::uint64_t>(subtract);
  const std::uint64_t big_low = big << 62;
  std::uint64_t low = big_low + (small_low ^ negate);
  std::uint64_t carry = static_cast<std::uint64_t>(low < big_low);
  low += static_cast<std::uint64_t>(subtract);
  carry += static_cast<std::uint64_t>(low < static_cast<std::uint64_t>(subtract));
  std::uint64_t high = (big >> 2) + (small_high ^ negate) + carry;
  std::int32_t shift = 0;
  if (high == 0) [[unlikely]] {
    // Only a cancellation of nearly equal operands empties the high word.
    if (low == 0) return false;
    shift = std::countl_zero(low);
    sum_out = {sign, exponent + 2 - 64 - shift, low << shift, 0};
    return true;
  }
  // The leading bit, below the top: a shift of 1 to 63.
  shift = static_cast<std::int32_t>(LeadingZeros(high));
  const auto top = static_cast<unsigned>(shift ^ 63);
  sum_out = {sign, exponent + static_cast<std::int32_t>(top) - 61,
             (high << shift) | ((low >> 1) >> top), low << shift};
  return true;
}

// The exact sum of finite non-zero operands with normalized significands, as
// AlignedSumOf gives it.
[[gnu::always_inline]] inline bool SumOf(bool sign_a, Unpacked a, bool sign_b, Unpacked b,
                                         Exact& sum_out) {
  // The larger magnitude first. Selections rather than branches: for varied
  // operands the order is a coin toss the predictor cannot learn.
  // Exponents of normalized subnormals go down to -62: the offset keeps the key unsigned.
  const Uint128 key_a(static_cast<std::uint32_t>(a.exponent + 64), a.significand);
  const Uint128 key_b(static_cast<std::uint32_t>(b.exponent + 64), b.significand);
  const std::uint64_t swap = std::uint64_t{0} - static_cast<std::uint64_t>(key_a < key_b);
  // Exchanged through masks: compilers turn a select of this size into a branch.
  const std::uint64_t sig_mask = (a.significand ^ b.significand) & swap;
  const auto exponent_mask =
      static_cast<std::uint32_t>(static_cast<std::uint32_t>(a.exponent ^ b.exponent) & swap);
  const std::int32_t exponent =
      static_cast<std::int32_t>(static_cast<std::uint32_t>(a.exponent) ^ exponent_mask);
  const std::int32_t distance =
      exponent - static_cast<std::int32_t>(static_cast<std::uint32_t>(b.exponent) ^ exponent_mask);
  const bool sign = sign_a != ((sign_a != sign_b) && swap != 0);
  return AlignedSumOf(sign, exponent, a.significand ^ sig_mask, b.significand ^ sig_mask, distance,
                      sign_a != sign_b, sum_out);
}

// Two doubles (bit patterns) by magnitude, the larger one first. Shifted
// left by one, which drops the sign, magnitudes order as their bit patterns.
struct DoublesByMagnitude {
  std::uint64_t big;
  std::uint64_t small;
};
[[gnu::always_inline]] inline DoublesByMagnitude OrderByMagnitude(std::uint64_t a_bits,
                                                                  std::uint64_t b_bits) {
  // Exchanged through a mask: the order of varied operands is a coin toss,
  // and compilers make a branch of a selection of both.
  const std::uint64_t swap =
      std::uint64_t{0} - static_cast<std::uint64_t>((a_bits << 1) < (b_bits << 1));
  const std::uint64_t exchange = (a_bits ^ b_bits) & swap;
  return {a_bits ^ exchange, b_bits ^ exchange};
}

// Both doubles of a pair so ordered are normal (IsNormalDouble of each), at
// half the cost: the exponent fields order as the magnitudes do, so the
// smaller one's is not 0 (zero, subnormal) and the larger one's not 7FF
// (infinity, NaN) exactly when both lie between.
constexpr bool AreNormalDoubles(const DoublesByMagnitude& pair) {
  return ((pair.small >> 52) & 0x7FFU) != 0 && ((pair.big >> 52) & 0x7FFU) != 0x7FFU;
}

// The exact sum of two normal doubles so ordered, widened, as AlignedSumOf
// gives it: the sign is the larger one's.
[[gnu::always_inline]] inline bool SumOfNormalDoubles(const DoublesByMagnitude& pair,
                                                      Exact& sum_out) {
  assert(IsNormalDouble(pair.big) && IsNormalDouble(pair.small) &&
         (pair.big << 1) >= (pair.small << 1));
  const Unpacked big = WidenNormalDouble(pair.big);
  const Unpacked small = WidenNormalDouble(pair.small);
  return AlignedSumOf((pair.big >> 63) != 0, big.exponent, big.significand, small.significand,
                      big.exponent - small.exponent, ((pair.big ^ pair.small) >> 63) != 0, sum_out);
}

// The cores of the operations on finite non-zero operands with normalized
// significands: the exact value, rounded once.
[[gnu::always_inline]] inline Result MultiplyFinite(bool sign, Unpacked a, Unpacked b,
                                                    std::uint16_t flags) {
  return RoundPackExtended(ProductOf(sign, a, b), flags);
}

template <typename Divide>
[[gnu::always_inline]] inline Result DivideFiniteWith(bool sign, Unpacked a, Unpacked b,
                                                      std::uint16_t flags, Divide divide) {
  return RoundPackExtended(QuotientOf(sign, a, b, divide), flags);
}

[[gnu::always_inline]] inline Result AddFinite(bool sign_a, Unpacked a, bool sign_b, Unpacked b,
                                               std::uint16_t flags) {
  Exact sum{};
  // x - x: +0 under round to nearest.
  if (!SumOf(sign_a, a, sign_b, b, sum)) [[unlikely]]
    return {Extended{}, flags};
  return RoundPackExtended(sum, flags);
}

// Each operation's common case, on two normal operands (AreNormal): no
// operand flag, and the exact result rounded once. The inline operation
// takes its result where the flags allow; the general form, for every
// operand class, starts with it.
[[gnu::always_inline]] inline Result MultiplyNormal(Extended a, Extended b) {
  return MultiplyFinite(a.sign() != b.sign(), UnpackNormal(a), UnpackNormal(b), 0);
}
// `divide` as for QuotientOf: the divide instruction (WideDivision) or, for a
// divisor known in advance, its reciprocal (InvariantDivision).
template <typename Divide>
[[gnu::always_inline]] inline Result DivideNormal(Extended a, Extended b, Divide divide) {
  return DivideFiniteWith(a.sign() != b.sign(), UnpackNormal(a), UnpackNormal(b), 0, divide);
}
// a + b, or a - b for `subtract`.
[[gnu::always_inline]] inline Result AddNormal(Extended a, Extended b, bool subtract) {
  return AddFinite(a.sign(), UnpackNormal(a), b.sign() != subtract, UnpackNormal(b), 0);
}

// Orders magnitudes of supported non-NaN encodings: exponent 0 is valued as
// exponent 1, so a pseudo-denormal equals the normal of the same value.
constexpr Uint128 MagnitudeKey(Extended a) {
  const std::uint64_t exponent = a.exponent() == 0 ? 1 : a.exponent();
  return Uint128(exponent, a.significand);
}
// The order of two supported non-NaN operands that are not both zero, which
// raises nothing of its own: by sign, then by magnitude.
constexpr FpuOrder OrderOf(Extended a, Extended b) {
  if (a.sign() != b.sign()) return a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
  const Uint128 key_a = MagnitudeKey(a);
  const Uint128 key_b = MagnitudeKey(b);
  if (key_a == key_b) return FpuOrder::kEqual;
  return (key_a < key_b) != a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
}

// The common case of rounding to an integer: a normal value from 1 up to
// below 2^63, whose significand holds integral bits and fraction bits both.
constexpr bool HasFractionBits(Extended a) {
  const std::int32_t exponent = static_cast<std::int32_t>(a.exponent()) - kBias;
  return IsNormal(a) && exponent >= 0 && exponent < 63;
}

// Such a value rounded to an integral value, to nearest, ties to even.
[[gnu::always_inline]] inline Result RoundFractionBits(Extended a) {
  assert(HasFractionBits(a));
  const auto fraction_bits =
      static_cast<unsigned>(kBias + 63 - static_cast<std::int32_t>(a.exponent()));
  const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
  const std::uint64_t half = std::uint64_t{1} << (fraction_bits - 1);
  const std::uint64_t fraction = a.significand & fraction_mask;
  std::uint64_t integral = a.significand & ~fraction_mask;
  std::uint16_t biased = a.exponent();
  // Up above one half, and at one half when odd; a sum, not a branch, as for
  // varied values it is a coin toss.
  const std::uint64_t up =
      static_cast<std::uint64_t>(fraction > half) |
      (static_cast<std::uint64_t>(fraction == half) & (integral >> fraction_bits));
  integral += (up & 1U) << fraction_bits;
  if (integral == 0) [[unlikely]] {
    // Carried out of the significand: the next power of two.
    integral = Extended::kIntegerBit;
    ++biased;
  }
  // Without a fraction the value comes back as it is and nothing is raised.
  return {Extended::Make(a.sign(), biased, integral),
          static_cast<std::uint16_t>(fraction != 0 ? kExPrecision : 0)};
}

// The NaN that an operation with at least one NaN operand gives (either may be
// a non-NaN), raising invalid for a signalling one.
Result PropagateNaN(Extended a, Extended b);

}  // namespace repair::x87::fpu_detail

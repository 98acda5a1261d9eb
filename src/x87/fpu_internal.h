// Pieces shared by the operation files of the emulated unit and its inline
// fast paths: operand classes, the round-and-pack step and NaN selection.
#pragma once

#include <bit>
#include <cstdint>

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
// encoding takes the slow path of its operation.
constexpr bool IsNormal(Extended a) {
  return static_cast<std::uint16_t>(a.exponent() - 1U) < 0x7FFEU && (a.significand >> 63) != 0;
}
constexpr bool IsZero(Extended a) { return a.exponent() == 0 && a.significand == 0; }
// Extended subnormal (integer bit 0) or pseudo-denormal (integer bit 1).
constexpr bool IsDenormal(Extended a) { return a.exponent() == 0 && a.significand != 0; }
constexpr bool IsInfinity(Extended a) {
  return a.exponent() == 0x7FFF && a.significand == Extended::kIntegerBit;
}
constexpr bool IsNaN(Extended a) {
  return a.exponent() == 0x7FFF && (a.significand >> 63) != 0 && (a.significand << 1) != 0;
}
constexpr bool IsSignalingNaN(Extended a) { return IsNaN(a) && (a.significand & kQuietBit) == 0; }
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

// Shifts sig:extra right by `distance` >= 1, folding every lost bit into the
// lowest bit of extra so that rounding still sees it.
constexpr void ShiftRightJam(std::uint64_t& sig, std::uint64_t& extra, std::int32_t distance) {
  if (distance < 64) {
    const auto d = static_cast<unsigned>(distance);
    extra = (sig << (64U - d)) | (extra != 0 ? 1U : 0U);
    sig >>= d;
  } else {
    extra = (distance == 64 ? sig : (sig != 0 ? 1U : 0U)) | (extra != 0 ? 1U : 0U);
    sig = 0;
  }
}

// The one rounding step: the exact value (-1)^sign * (sig + extra / 2^64) *
// 2^(exponent - 16383 - 63), sig's integer bit set, exponent unbounded,
// rounded to nearest even into the extended format. `flags` holds the
// operand flags gathered so far. The common case (a normal result that does
// not carry into the next binade) is inline; the rest is RoundPackExtendedRare.
Result RoundPackExtendedRare(bool sign, std::int32_t exponent, std::uint64_t sig, std::uint64_t extra,
                             std::uint16_t flags);

// Nearest even: up above one half, and at one half when the last bit is odd.
constexpr std::uint64_t RoundingIncrement(std::uint64_t sig, std::uint64_t extra) {
  return static_cast<std::uint64_t>(extra > kHalf) | (static_cast<std::uint64_t>(extra == kHalf) & sig);
}

inline Result RoundPackExtended(bool sign, std::int32_t exponent, std::uint64_t sig, std::uint64_t extra,
                                std::uint16_t flags) {
  const std::uint64_t rounded = sig + (RoundingIncrement(sig, extra) & 1U);
  if (static_cast<std::uint32_t>(exponent - 1) < 0x7FFEU && rounded != 0) [[likely]] {
    const auto inexact = static_cast<std::uint16_t>(extra != 0 ? kExPrecision : 0);
    const auto sign_exponent = static_cast<std::uint16_t>((sign ? 0x8000U : 0U) | static_cast<std::uint32_t>(exponent));
    return Result(Extended{rounded, sign_exponent}, static_cast<std::uint16_t>(flags | inexact));
  }
  return RoundPackExtendedRare(sign, exponent, sig, extra, flags);
}

// The same step for a store to double: returns the bit pattern; the exponent
// is biased by 16383 as in the extended format.
DoubleResult RoundPackDoubleRare(bool sign, std::int32_t exponent, std::uint64_t sig,
                                 std::uint16_t flags);

// RoundPackDouble's common case, shared with the inline stores: true with
// the result when it is a normal double that does not carry into the next
// binade; false leaves `result` as it was.
[[gnu::always_inline]] inline bool RoundPackDoubleNormal(bool sign, std::int32_t exponent, std::uint64_t sig,
                                  std::uint16_t flags, DoubleResult& result) {
  // 16383 - 1023: from the extended bias to the double bias; the 11 bits below
  // a double's 53 are the rounding bits.
  const std::int32_t biased = exponent - (kBias - 1023);
  const std::uint64_t kept = sig >> 11;
  const std::uint64_t extra = sig << 53;
  const std::uint64_t rounded = kept + (RoundingIncrement(kept, extra) & 1U);
  if (static_cast<std::uint32_t>(biased - 1) >= 0x7FEU || (rounded >> 53) != 0) return false;
  result.bits = (sign ? std::uint64_t{1} << 63 : 0) | (static_cast<std::uint64_t>(biased) << 52) |
                (rounded & ((std::uint64_t{1} << 52) - 1));
  result.flags = static_cast<std::uint16_t>(flags | (extra != 0 ? kExPrecision : 0));
  return true;
}

inline DoubleResult RoundPackDouble(bool sign, std::int32_t exponent, std::uint64_t sig,
                                    std::uint16_t flags) {
  DoubleResult result{};
  if (RoundPackDoubleNormal(sign, exponent, sig, flags, result)) [[likely]] return result;
  return RoundPackDoubleRare(sign, exponent, sig, flags);
}

// The exact product and quotient of finite non-zero operands with normalized
// significands, rounded once: the cores of FpuMultiply and FpuDivide, shared
// with their inline fast paths (fpu_fast.h).
inline Result MultiplyFinite(bool sign, Unpacked a, Unpacked b, std::uint16_t flags) {
  // Two normalized 64-bit significands give a 127- or 128-bit product.
  // Normalized by a shift of 0 or 1 rather than a branch: which one is a coin toss.
  Uint128 product = Multiply64(a.significand, b.significand);
  const auto shift = static_cast<unsigned>(1U - static_cast<unsigned>(product.High() >> 63));
  product <<= shift;
  const std::int32_t exponent = a.exponent + b.exponent - kBias + 1 - static_cast<std::int32_t>(shift);
  return RoundPackExtended(sign, exponent, product.High(), product.Low(), flags);
}

// The quotient step of a division: `divide(high, low, remainder)` divides
// high:low (high below the divisor) by the divisor's significand.
template <typename Divide>
inline Result DivideFiniteWith(bool sign, Unpacked a, Unpacked b, std::uint16_t flags, Divide divide) {
  // The numerator is placed so that the quotient has exactly 64 bits and fits
  // one 128-by-64 division; the remainder gives the rounding bits.
  // a * 2^63 when a >= b (the high half a / 2 is below the divisor's 2^63 and
  // more), else a * 2^64: chosen by a shift, as which one is a coin toss.
  const auto up = static_cast<unsigned>(a.significand >= b.significand);
  const std::int32_t exponent = a.exponent - b.exponent + kBias - 1 + static_cast<std::int32_t>(up);
  const std::uint64_t high = a.significand >> up;
  const std::uint64_t low = (a.significand << 63) & (std::uint64_t{0} - up);
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = divide(high, low, remainder);
  // The remainder against half the divisor, without overflowing: the guard
  // bit from remainder >= rest (never for a zero remainder, whose rest is the
  // divisor), the sticky bit unless it is zero or exactly half. Flags rather
  // than branches: for varied operands each is a coin toss.
  const std::uint64_t rest = b.significand - remainder;
  const std::uint64_t extra = (static_cast<std::uint64_t>(remainder >= rest) << 63) |
                              static_cast<std::uint64_t>((remainder != 0) & (remainder != rest));
  return RoundPackExtended(sign, exponent, quotient, extra, flags);
}

inline Result DivideFinite(bool sign, Unpacked a, Unpacked b, std::uint16_t flags) {
  return DivideFiniteWith(sign, a, b, flags, [&](std::uint64_t high, std::uint64_t low, std::uint64_t& remainder) {
    return Divide128By64(Uint128(high, low), b.significand, remainder);
  });
}

// The same quotient through the divisor's precomputed reciprocal
// (InvariantReciprocal of b's significand): equal quotient and remainder, so
// equal bits and flags.
inline Result DivideFiniteByInvariant(bool sign, Unpacked a, Unpacked b, std::uint64_t reciprocal,
                                      std::uint16_t flags) {
  return DivideFiniteWith(sign, a, b, flags, [&](std::uint64_t high, std::uint64_t low, std::uint64_t& remainder) {
    return DivideByInvariant(high, low, b.significand, reciprocal, remainder);
  });
}

// The exact sum of finite non-zero operands (significands normalized), rounded once: the core of
// FpuAdd and FpuSubtract, shared with the inline fast path (fpu_fast.h).
inline Result AddFinite(bool sign_a, Unpacked a, bool sign_b, Unpacked b, std::uint16_t flags) {
  // The larger magnitude first. Selections rather than branches: for varied
  // operands the order is a coin toss the predictor cannot learn.
  // Exponents of normalized subnormals go down to -62: the offset keeps the key unsigned.
  const Uint128 key_a(static_cast<std::uint32_t>(a.exponent + 64), a.significand);
  const Uint128 key_b(static_cast<std::uint32_t>(b.exponent + 64), b.significand);
  const std::uint64_t swap = std::uint64_t{0} - static_cast<std::uint64_t>(key_a < key_b);
  // Exchanged through masks: compilers turn a select of this size into a branch.
  const std::uint64_t sig_mask = (a.significand ^ b.significand) & swap;
  const auto exponent_mask = static_cast<std::uint32_t>(static_cast<std::uint32_t>(a.exponent ^ b.exponent) & swap);
  const Unpacked big_operand{static_cast<std::int32_t>(static_cast<std::uint32_t>(a.exponent) ^ exponent_mask),
                             a.significand ^ sig_mask};
  const Unpacked small_operand{static_cast<std::int32_t>(static_cast<std::uint32_t>(b.exponent) ^ exponent_mask),
                               b.significand ^ sig_mask};
  const bool sign = sign_a != ((sign_a != sign_b) && swap != 0);
  // Bit 126 holds the integer bit: one bit of headroom for the carry, 63 below
  // for the rounding bits.
  const Uint128 big = Uint128(big_operand.significand) << 63;
  const std::int32_t distance = big_operand.exponent - small_operand.exponent;
  Uint128 small;
  if (distance < 64) [[likely]] {
    // Nothing is shifted out; the mask only tells the compiler the range.
    small = Uint128(small_operand.significand) << (static_cast<unsigned>(63 - distance) & 63U);
  } else if (distance < 127) {
    const auto d = static_cast<unsigned>(distance - 63);
    small = Uint128((small_operand.significand >> d) |
                    ((small_operand.significand << (64U - d)) != 0 ? 1U : 0U));
  } else {
    // Far below the rounding bits: only its presence matters.
    small = Uint128(1);
  }
  // The lowest bit of `big` is 0, so a jammed bit keeps the result off every
  // rounding boundary, for subtraction as well.
  // Both are formed and one is kept through a mask: the signs of varied
  // operands are a coin toss, and a branch on them would miss half the time.
  const Uint128 subtract = Uint128() - Uint128(static_cast<std::uint64_t>(sign_a != sign_b));
  const Uint128 total = big + small;
  const Uint128 difference = big - small;
  Uint128 sum = total ^ ((total ^ difference) & subtract);
  // x - x: +0 under round to nearest.
  if (sum.IsZero()) [[unlikely]] return {Extended{}, flags};
  const int shift = CountLeadingZeros(sum);
  sum <<= static_cast<unsigned>(shift);
  return RoundPackExtended(sign, big_operand.exponent + 1 - shift, sum.High(), sum.Low(), flags);
}

// The NaN that an operation with at least one NaN operand gives (either may be
// a non-NaN), raising invalid for a signalling one.
Result PropagateNaN(Extended a, Extended b);

}  // namespace repair::x87::fpu_detail


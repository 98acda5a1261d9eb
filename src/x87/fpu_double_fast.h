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
[[gnu::always_inline]] inline FpuOrder FpuCompareDoubleWithZeroFast(FpuState& state,
                                                                    std::uint64_t double_bits) {
  constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
  constexpr std::uint64_t kSmallestNormal = std::uint64_t{1} << 52;
  constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
  // Normal doubles and infinities widen without a flag and are ordered
  // against zero by their sign alone; the positive ones first, as the most
  // frequent by far.
  // One difference serves both signs: taking the sign bit off it as well is
  // a flip of its top bit.
  const std::uint64_t above_normal = double_bits - kSmallestNormal;
  if (above_normal <= kInfinity - kSmallestNormal) [[likely]]
    return FpuOrder::kGreater;
  if ((above_normal ^ kSign) <= kInfinity - kSmallestNormal) return FpuOrder::kLess;
  // Either zero equals +0, and nothing is raised.
  if ((double_bits << 1) == 0) return FpuOrder::kEqual;
  // Subnormals raise denormal on the way in; NaNs make the compare invalid.
  return FpuCompare(state, FpuFromDouble(state, double_bits), Extended{});
}

// FpuToDouble(state, FpuMultiply(state, FpuAdd(state, FpuFromDouble(state, a_bits),
// FpuFromDouble(state, b_bits)), 0.5)): the mean of two doubles by the unit's
// steps. Always inline: a fault of the general operations is charged to the
// caller's code, as for the single operations.
[[gnu::always_inline]] inline std::uint64_t FpuMeanOfDoublesFast(FpuState& state,
                                                                 std::uint64_t a_bits,
                                                                 std::uint64_t b_bits) {
  using namespace fpu_detail;
  // Two normal doubles widen without a flag, and their sum is a normal
  // extended value far inside its range: the product by 0.5 only lowers its
  // exponent, exactly, so the exact sum halved and rounded twice is the
  // steps' result, and inexact the only condition before the store's own.
  const DoublesByMagnitude pair = OrderByMagnitude(a_bits, b_bits);
  if (AreNormalDoubles(pair)) [[likely]] {
    Exact sum{};
    // x - x: +0, halved and stored as it is, nothing raised.
    if (!SumOfNormalDoubles(pair, sum)) return 0;
    --sum.exponent;
    DoubleResult mean{};
    // Tiny means go the general way.
    if (RoundPackExtendedThenDoubleNormal(sum, 0, mean) && AcceptOrDecline(state, mean.flags))
        [[likely]] {
      return mean.bits;
    }
  }
  // Zeros, subnormals, infinities, NaNs, tiny means and flags that fault:
  // the general steps themselves, out of line but for the flags' rule, so
  // that the rare path leaves the registers to the common one.
  const Extended a = FpuFromDouble(state, a_bits);
  const Extended b = FpuFromDouble(state, b_bits);
  constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
  return FpuToDouble(state, FpuMultiply(state, FpuAdd(state, a, b), kOneHalf));
}

// The double that an exact value gives through the two roundings of a store
// from an operation's result, when both give normal numbers and no flag but
// a masked precision flag is raised; false leaves the state as it was.
[[gnu::always_inline]] inline bool StoreExactFast(FpuState& state, const fpu_detail::Exact& exact,
                                                  std::uint64_t& bits) {
  using namespace fpu_detail;
  DoubleResult result{};
  if (!RoundPackExtendedThenDoubleNormal(exact, 0, result) || !AcceptOrDecline(state, result.flags))
    return false;
  bits = result.bits;
  return true;
}

// m != 0 as a normalized operand, exactly as FpuFromUint64 gives it.
[[gnu::always_inline]] inline fpu_detail::Unpacked UnpackUint64(std::uint64_t m) {
  const auto shift = static_cast<unsigned>(std::countl_zero(m));
  return {fpu_detail::kBias + 63 - static_cast<std::int32_t>(shift), m << shift};
}

// FpuToDouble(state, FpuMultiply(state, FpuFromUint64(m), factor)) for m != 0
// and a normal positive factor, such as a power of ten, under the same terms
// as the quotient below.
[[gnu::always_inline]] inline bool FpuProductToDoubleFast(FpuState& state, std::uint64_t m,
                                                          Extended factor, std::uint64_t& bits) {
  using namespace fpu_detail;
  return StoreExactFast(
      state, ProductOf(false, UnpackUint64(m), {factor.sign_exponent, factor.significand}), bits);
}

// FpuToDouble(state, FpuDivide(state, FpuFromUint64(m), divisor)) for m != 0
// and a normal positive divisor with reciprocal = InvariantReciprocal of its
// significand, such as a power of ten: the exact quotient rounded to 64 bits,
// then to 53. Taken when both roundings give normal numbers and no flag but a
// masked precision flag is raised; false leaves the state as it was, for the
// caller to run the two operations.
[[gnu::always_inline]] inline bool FpuQuotientToDoubleFast(FpuState& state, std::uint64_t m,
                                                           Extended divisor,
                                                           std::uint64_t reciprocal,
                                                           std::uint64_t& bits) {
  using namespace fpu_detail;
  // Positive: the sign bit is clear, and the field is the exponent.
  const Unpacked by{divisor.sign_exponent, divisor.significand};
  return StoreExactFast(
      state, QuotientOf(false, UnpackUint64(m), by, InvariantDivision(by.significand, reciprocal)),
      bits);
}

}  // namespace repair::x87

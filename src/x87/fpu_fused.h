// Fused steps: short chains of the unit's operations that start from doubles
// or end in one (bit patterns), made of the operations' own pieces. What the
// chain gives, bits, flags and faults, is decided in one step where that is
// certain; otherwise the chain runs in the general forms of its operations,
// or the step declines and leaves the chain to the caller, so that a fault is
// still delivered from a general operation in the caller's code.
#pragma once

#include <cassert>
#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_internal.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"

namespace repair::x87 {

// FpuCompare(state, FpuFromDouble(state, double_bits), +0). Always inline,
// as the mean below.
[[gnu::always_inline]] inline FpuOrder FpuCompareDoubleWithZero(FpuState& state,
                                                                std::uint64_t double_bits) {
  // A normal double widens without a flag and is ordered against zero by
  // its sign alone. The positive ones first, as the most frequent by far: a
  // pattern that passes the magnitude's test is one.
  if (fpu_detail::IsNormalMagnitude(double_bits)) [[likely]]
    return FpuOrder::kGreater;
  if (fpu_detail::IsNormalDouble(double_bits)) return FpuOrder::kLess;
  // Either zero equals +0, and nothing is raised.
  if ((double_bits << 1) == 0) return FpuOrder::kEqual;
  // Infinities, subnormals (which raise denormal on the way in) and NaNs
  // (which make the compare invalid): the general steps.
  return FpuCompareGeneral(state, FpuFromDoubleGeneral(state, double_bits), Extended{});
}

// FpuToDouble(state, FpuMultiply(state, FpuAdd(state, FpuFromDouble(state, a_bits),
// FpuFromDouble(state, b_bits)), 0.5)): the mean of two doubles by the unit's
// steps. Always inline: a fault of the general operations is charged to the
// caller's code, as for the single operations.
[[gnu::always_inline]] inline std::uint64_t FpuMeanOfDoubles(FpuState& state, std::uint64_t a_bits,
                                                             std::uint64_t b_bits) {
  using namespace fpu_detail;
  // Two normal doubles widen without a flag, and their sum is a normal
  // extended value far inside its range: the product by 0.5 only lowers its
  // exponent, exactly, so the exact sum halved and rounded twice is the
  // steps' result, and inexact the only condition before the store's own.
  // Ordered by magnitude first: the widening takes the exponents that the
  // tests take.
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
  // the general forms, out of line but for the flags' rule, so that the rare
  // path leaves the registers to the common one.
  const Extended a = FpuFromDoubleGeneral(state, a_bits);
  const Extended b = FpuFromDoubleGeneral(state, b_bits);
  constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
  return FpuToDoubleGeneral(state, FpuMultiplyGeneral(state, FpuAddGeneral(state, a, b), kOneHalf));
}

namespace fpu_detail {

// The double that an exact value gives through the two roundings of a store
// from an operation's result, when both give normal numbers and no flag but
// a masked precision flag is raised; false leaves the state as it was.
// `exact` an Exact or a Division.
template <typename ExactValue>
[[gnu::always_inline]] inline bool StoreExact(FpuState& state, const ExactValue& exact,
                                              std::uint64_t& bits) {
  DoubleResult result{};
  if (!RoundPackExtendedThenDoubleNormal(exact, 0, result) || !AcceptOrDecline(state, result.flags))
    return false;
  bits = result.bits;
  return true;
}

}  // namespace fpu_detail

// FpuToDouble(state, FpuMultiply(state, FpuFromUint64(m), factor)) for m != 0
// and a normal positive factor, such as a power of ten, under the same terms
// as the quotient below.
[[gnu::always_inline]] inline bool FpuProductToDouble(FpuState& state, std::uint64_t m,
                                                      Extended factor, std::uint64_t& bits) {
  using namespace fpu_detail;
  assert(IsNormal(factor) && !factor.sign());
  // Positive: the sign bit is clear, and the field is the exponent.
  const Unpacked by{factor.sign_exponent, factor.significand};
  return StoreExact(state, ProductOf(false, UnpackUint64(m), by), bits);
}

// A normal positive divisor known in advance, such as a power of ten, with
// its significand's reciprocal (InvariantReciprocal): one table entry holds
// all that a quotient by it loads. 32 bytes where words are 64 bits, so that
// an index is a shift; with 32-bit words the smaller entry does as well.
struct alignas(kWordsOf64 ? 32 : alignof(std::uint64_t)) InvariantDivisor {
  std::uint64_t significand;
  std::uint64_t reciprocal;
  std::int32_t exponent;
};
constexpr InvariantDivisor InvariantDivisorOf(Extended divisor) {
  // Positive: the sign bit is clear, and the field is the exponent.
  return {divisor.significand, InvariantReciprocal(divisor.significand), divisor.sign_exponent};
}

// FpuToDouble(state, FpuDivide(state, FpuFromUint64(m), divisor)) for m != 0
// and a normal positive divisor given as InvariantDivisorOf gives it: the
// exact quotient rounded to 64 bits, then to 53. Taken when both roundings
// give normal numbers and no flag but a masked precision flag is raised;
// false leaves the state as it was, for the caller to run the two operations.
[[gnu::always_inline]] inline bool FpuQuotientToDouble(FpuState& state, std::uint64_t m,
                                                       const InvariantDivisor& divisor,
                                                       std::uint64_t& bits) {
  using namespace fpu_detail;
  assert((divisor.significand >> 63) != 0 && divisor.exponent > 0 && divisor.exponent < 0x7FFF &&
         divisor.reciprocal == InvariantReciprocal(divisor.significand));
  const Unpacked by{divisor.exponent, divisor.significand};
  return StoreExact(
      state,
      DivisionOf(false, UnpackUint64(m), by, InvariantDivision(by.significand, divisor.reciprocal)),
      bits);
}

}  // namespace repair::x87

// Inline fast paths of the emulated unit for what the number paths meet almost
// always: normal operands, and a result that raises no condition with a clear
// mask. They give the bits and the flags of the operations of fpu.h. Anything
// else (another operand class, a condition that would fault, an exact tiny
// result) goes to the general operation, which works it out again and faults
// from its own inline step, in the caller's code.
#pragma once

#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_internal.h"
#include "x87/fpu_state.h"

namespace repair::x87 {

[[gnu::always_inline]] inline Extended FpuMultiplyFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = MultiplyFinite(a.sign() != b.sign(), {a.exponent(), a.significand},
                                    {b.exponent(), b.significand}, 0);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuMultiply(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuDivideFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r =
        DivideFiniteWith(a.sign() != b.sign(), {a.exponent(), a.significand},
                         {b.exponent(), b.significand}, 0, WideDivision(b.significand));
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuDivide(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuAddFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = AddFinite(a.sign(), {a.exponent(), a.significand}, b.sign(),
                               {b.exponent(), b.significand}, 0);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuAdd(state, a, b);
}

// A normal double widens exactly and raises nothing: true with its value;
// false, with `value` untouched, for any other double. On its own for a
// caller that goes on from the widened value apart from the general
// widening's result, so that the integer bit and the exponent's range are
// known where it is used.
[[gnu::always_inline]] inline bool FpuFromNormalDouble(std::uint64_t double_bits, Extended& value) {
  if (!fpu_detail::IsNormalDouble(double_bits)) return false;
  const fpu_detail::Unpacked wide = fpu_detail::WidenNormalDouble(double_bits);
  value = Extended::Make((double_bits >> 63) != 0, static_cast<std::uint16_t>(wide.exponent),
                         wide.significand);
  return true;
}

[[gnu::always_inline]] inline Extended FpuFromDoubleFast(FpuState& state,
                                                         std::uint64_t double_bits) {
  Extended value;
  if (FpuFromNormalDouble(double_bits, value)) [[likely]]
    return value;
  return FpuFromDouble(state, double_bits);
}

// A normal value whose rounded result is a normal double; the rest (zeros,
// specials, overflow, underflow) goes to the general store.
[[gnu::always_inline]] inline std::uint64_t FpuToDoubleFast(FpuState& state, Extended a) {
  using namespace fpu_detail;
  if (IsNormal(a)) [[likely]] {
    DoubleResult r{};
    if (RoundPackDoubleNormal(a.sign(), a.exponent(), a.significand, 0, 0, r) &&
        AcceptOrDecline(state, r.flags)) [[likely]] {
      return r.bits;
    }
  }
  return FpuToDouble(state, a);
}

// a / b where `reciprocal` is InvariantReciprocal(b.significand): for
// divisors fixed in advance, such as the powers of ten.
[[gnu::always_inline]] inline Extended FpuDivideByInvariantFast(FpuState& state, Extended a,
                                                                Extended b,
                                                                std::uint64_t reciprocal) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = DivideFiniteWith(a.sign() != b.sign(), {a.exponent(), a.significand},
                                      {b.exponent(), b.significand}, 0,
                                      InvariantDivision(b.significand, reciprocal));
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuDivide(state, a, b);
}

// Two normal operands raise nothing: ordered by sign, then exponent and significand.
// A normal value against either zero: by its sign alone, and nothing raised.
[[gnu::always_inline]] inline FpuOrder FpuCompareFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsZero(b)) return a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    if (a.sign() != b.sign()) return a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
    const Uint128 key_a(a.exponent(), a.significand);
    const Uint128 key_b(b.exponent(), b.significand);
    if (key_a == key_b) return FpuOrder::kEqual;
    return (key_a < key_b) != a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
  }
  return FpuCompare(state, a, b);
}

// Normal values from 1 up to below 2^63, where fraction bits and integral
// bits share the significand.
[[gnu::always_inline]] inline Extended FpuRoundToIntegerFast(FpuState& state, Extended a) {
  using namespace fpu_detail;
  if (HasFractionBits(a)) [[likely]] {
    const Result r = RoundFractionBits(a);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuRoundToInteger(state, a);
}

}  // namespace repair::x87

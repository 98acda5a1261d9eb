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
    if (AcceptOrDecline(state, r.flags)) [[likely]] return r.value();
  }
  return FpuMultiply(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuDivideFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = DivideFinite(a.sign() != b.sign(), {a.exponent(), a.significand},
                                  {b.exponent(), b.significand}, 0);
    if (AcceptOrDecline(state, r.flags)) [[likely]] return r.value();
  }
  return FpuDivide(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuAddFast(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = AddFinite(a.sign(), {a.exponent(), a.significand}, b.sign(),
                               {b.exponent(), b.significand}, 0);
    if (AcceptOrDecline(state, r.flags)) [[likely]] return r.value();
  }
  return FpuAdd(state, a, b);
}

// A normal double widens exactly and raises nothing.
[[gnu::always_inline]] inline Extended FpuFromDoubleFast(FpuState& state, std::uint64_t double_bits) {
  const auto exponent = static_cast<std::uint32_t>((double_bits >> 52) & 0x7FFU);
  if (exponent - 1U < 0x7FEU) [[likely]] {
    // 16383 - 1023: from the double bias to the extended bias.
    return Extended::Make((double_bits >> 63) != 0,
                          static_cast<std::uint16_t>(exponent + (Extended::kBias - 1023)),
                          // The exponent bits leave, or land on the integer bit.
                          Extended::kIntegerBit | (double_bits << 11));
  }
  return FpuFromDouble(state, double_bits);
}

// A normal value whose rounded result is a normal double; the rest (zeros,
// specials, overflow, underflow) goes to the general store.
[[gnu::always_inline]] inline std::uint64_t FpuToDoubleFast(FpuState& state, Extended a) {
  using namespace fpu_detail;
  if (IsNormal(a)) [[likely]] {
    DoubleResult r{};
    if (RoundPackDoubleNormal(a.sign(), a.exponent(), a.significand, 0, r) && AcceptOrDecline(state, r.flags))
        [[likely]] {
      return r.bits;
    }
  }
  return FpuToDouble(state, a);
}

// a / b where `reciprocal` is InvariantReciprocal(b.significand): for
// divisors fixed in advance, such as the powers of ten.
[[gnu::always_inline]] inline Extended FpuDivideByInvariantFast(FpuState& state, Extended a, Extended b, std::uint64_t reciprocal) {
  using namespace fpu_detail;
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    const Result r = DivideFiniteByInvariant(a.sign() != b.sign(), {a.exponent(), a.significand},
                                             {b.exponent(), b.significand}, reciprocal, 0);
    if (AcceptOrDecline(state, r.flags)) [[likely]] return r.value();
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
// bits share the significand; to nearest, ties to even.
[[gnu::always_inline]] inline Extended FpuRoundToIntegerFast(FpuState& state, Extended a) {
  using namespace fpu_detail;
  const std::int32_t exponent = static_cast<std::int32_t>(a.exponent()) - kBias;
  if (IsNormal(a) && exponent >= 0 && exponent < 63) [[likely]] {
    const auto fraction_bits = static_cast<unsigned>(63 - exponent);
    const std::uint64_t fraction_mask = (std::uint64_t{1} << fraction_bits) - 1;
    const std::uint64_t half = std::uint64_t{1} << (fraction_bits - 1);
    const std::uint64_t fraction = a.significand & fraction_mask;
    // Without a fraction the value comes back as it is and nothing is raised.
    if ((state.control & kExPrecision) != 0 || fraction == 0) [[likely]] {
      std::uint64_t integral = a.significand & ~fraction_mask;
      std::uint16_t biased = a.exponent();
      // Up above one half, and at one half when odd; a sum, not a branch, as
      // for varied values it is a coin toss.
      const std::uint64_t up = static_cast<std::uint64_t>(fraction > half) |
                               (static_cast<std::uint64_t>(fraction == half) & (integral >> fraction_bits));
      integral += (up & 1U) << fraction_bits;
      if (integral == 0) [[unlikely]] {
        // Carried out of the significand: the next power of two.
        integral = Extended::kIntegerBit;
        ++biased;
      }
      state.status = static_cast<std::uint16_t>(state.status | (fraction != 0 ? kExPrecision : 0));
      return Extended::Make(a.sign(), biased, integral);
    }
  }
  return FpuRoundToInteger(state, a);
}

}  // namespace repair::x87

// Operations of the emulated 80-bit unit. Each computes the exact result and
// rounds it once to a 64-bit significand, to nearest, ties to even, with the
// x87's treatment of zeros, infinities, NaNs and extended subnormals.
//
// Every operation raises its exception flags in `state.status`. A raised
// condition whose mask is clear in `state.control` is a fault: the
// highest-priority one (invalid, denormal, zero-divide, overflow, underflow,
// precision) goes to the host's fault handler (fpu_fault.h), charged to the
// operation's own code in its caller, and the operation does not return.
//
// Each operation is one inline function: its common case (normal operands,
// and flags that only go into the status word) in the caller's code, the
// rest in its general form, FpuXGeneral, which is callable on its own: an
// out-of-line exact part for every operand class, and the flags applied
// inline, so that a fault is charged to the caller as well.
//
// As the 387 and later: unnormals, pseudo-infinities and pseudo-NaNs are
// invalid operands giving the default NaN (sign 1, exponent 7FFF, significand
// C000000000000000); a signalling NaN operand is invalid and comes back
// quieted; of two NaNs a quiet one beats a signalling one, then the larger
// significand wins, then the positive one. Extended subnormals and
// pseudo-denormals raise the denormal flag (not for x / 0, nor for a store to
// double). Tininess is detected after rounding; a masked underflow is raised
// only when the tiny result is also inexact.
#pragma once

#include <cassert>
#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu_internal.h"
#include "x87/fpu_result.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"

namespace repair::x87 {

// The exact parts of the general forms: values and flags for every operand
// class, nothing applied to a unit.
namespace fpu_detail {
Result AddResult(Extended a, Extended b);
Result SubtractResult(Extended a, Extended b);
Result MultiplyResult(Extended a, Extended b);
Result DivideResult(Extended a, Extended b);
CompareResult CompareOrder(Extended a, Extended b);
Result FromDoubleResult(std::uint64_t double_bits);
DoubleResult ToDoubleResult(Extended a);
Result RoundToIntegerResult(Extended a);
}  // namespace fpu_detail

[[gnu::always_inline]] inline Extended FpuAddGeneral(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::AddResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuAdd(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (AreNormal(a, b)) [[likely]] {
    const Result r = AddNormal(a, b, false);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuAddGeneral(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuSubtractGeneral(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::SubtractResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuSubtract(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (AreNormal(a, b)) [[likely]] {
    const Result r = AddNormal(a, b, true);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuSubtractGeneral(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuMultiplyGeneral(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::MultiplyResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuMultiply(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (AreNormal(a, b)) [[likely]] {
    const Result r = MultiplyNormal(a, b);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuMultiplyGeneral(state, a, b);
}

[[gnu::always_inline]] inline Extended FpuDivideGeneral(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::DivideResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuDivide(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (AreNormal(a, b)) [[likely]] {
    const Result r = DivideNormal(a, b, WideDivision(b.significand));
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuDivideGeneral(state, a, b);
}
// The same division by a divisor known in advance, such as a power of ten,
// given `reciprocal` = InvariantReciprocal(b.significand): a multiplication
// by it in place of the divide instruction, with the same result.
[[gnu::always_inline]] inline Extended FpuDivide(FpuState& state, Extended a, Extended b,
                                                 std::uint64_t reciprocal) {
  using namespace fpu_detail;
  assert(!IsNormal(b) || reciprocal == InvariantReciprocal(b.significand));
  if (AreNormal(a, b)) [[likely]] {
    const Result r = DivideNormal(a, b, InvariantDivision(b.significand, reciprocal));
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuDivideGeneral(state, a, b);
}

// Ordered comparison: any NaN operand is an invalid operation. Two normal
// operands raise nothing.
[[gnu::always_inline]] inline FpuOrder FpuCompareGeneral(FpuState& state, Extended a, Extended b) {
  const fpu_detail::CompareResult r = fpu_detail::CompareOrder(a, b);
  fpu_detail::Accept(state, r.flags);
  return r.order;
}
[[gnu::always_inline]] inline FpuOrder FpuCompare(FpuState& state, Extended a, Extended b) {
  if (fpu_detail::AreNormal(a, b)) [[likely]]
    return fpu_detail::OrderOf(a, b);
  return FpuCompareGeneral(state, a, b);
}

// Sign changes only; no flags, as the unit's own sign instructions.
constexpr Extended FpuNegate(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000U)};
}
constexpr Extended FpuAbs(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFFU)};
}

// Widens a double given as its bit pattern; exact, also for subnormals.
// The common case, on its own: a normal double widens exactly and raises
// nothing, true with its value; false, with `value` untouched, for any
// other double. For a caller that goes on from the widened value apart from
// the general widening's result, so that the integer bit and the exponent's
// range are known where it is used.
[[gnu::always_inline]] inline bool FpuFromNormalDouble(std::uint64_t double_bits, Extended& value) {
  if (!fpu_detail::IsNormalDouble(double_bits)) return false;
  const fpu_detail::Unpacked wide = fpu_detail::WidenNormalDouble(double_bits);
  value = Extended::Make((double_bits >> 63) != 0, static_cast<std::uint16_t>(wide.exponent),
                         wide.significand);
  return true;
}
[[gnu::always_inline]] inline Extended FpuFromDoubleGeneral(FpuState& state,
                                                            std::uint64_t double_bits) {
  return fpu_detail::Accepted(state, fpu_detail::FromDoubleResult(double_bits));
}
[[gnu::always_inline]] inline Extended FpuFromDouble(FpuState& state, std::uint64_t double_bits) {
  Extended value;
  if (FpuFromNormalDouble(double_bits, value)) [[likely]]
    return value;
  return FpuFromDoubleGeneral(state, double_bits);
}

// Stores to a double (bit pattern): 53 bits, ties to even, double subnormals.
// An unmasked overflow faults before anything is returned. The common case:
// a normal value whose rounded result is a normal double.
[[gnu::always_inline]] inline std::uint64_t FpuToDoubleGeneral(FpuState& state, Extended a) {
  const fpu_detail::DoubleResult r = fpu_detail::ToDoubleResult(a);
  fpu_detail::Accept(state, r.flags);
  return r.bits;
}
[[gnu::always_inline]] inline std::uint64_t FpuToDouble(FpuState& state, Extended a) {
  using namespace fpu_detail;
  if (IsNormal(a)) [[likely]] {
    DoubleResult r{};
    if (RoundPackDoubleNormal(a.sign(), a.exponent(), a.significand, BitsBelow{0}, 0, r) &&
        AcceptOrDecline(state, r.flags)) [[likely]] {
      return r.bits;
    }
  }
  return FpuToDoubleGeneral(state, a);
}

// Rounds to an integral value, ties to even. The common case: a value with
// fraction bits (HasFractionBits).
[[gnu::always_inline]] inline Extended FpuRoundToIntegerGeneral(FpuState& state, Extended a) {
  return fpu_detail::Accepted(state, fpu_detail::RoundToIntegerResult(a));
}
[[gnu::always_inline]] inline Extended FpuRoundToInteger(FpuState& state, Extended a) {
  using namespace fpu_detail;
  if (HasFractionBits(a)) [[likely]] {
    const Result r = RoundFractionBits(a);
    if (AcceptOrDecline(state, r.flags)) [[likely]]
      return r.value();
  }
  return FpuRoundToIntegerGeneral(state, a);
}

// Exact conversion of an unsigned 64-bit integer. Inline: reading converts
// every value's mantissa with it.
constexpr Extended FpuFromUint64(std::uint64_t value) {
  if (value == 0) return Extended{};
  const fpu_detail::Unpacked u = fpu_detail::UnpackUint64(value);
  return Extended::Make(false, static_cast<std::uint16_t>(u.exponent), u.significand);
}
// Exact conversion of a signed 32-bit integer.
Extended FpuFromInt32(std::int32_t value);

// Either zero, +0 or -0.
constexpr bool FpuIsZero(Extended a) {
  return fpu_detail::IsZero(a);
}

// The base-2 exponent: the exponent field minus 16383.
constexpr std::int32_t FpuBinaryExponent(Extended a) {
  return static_cast<std::int32_t>(a.exponent()) - Extended::kBias;
}

// An integral extended value below 2^64 as an unsigned integer; the caller
// guarantees the value is integral, non-negative and below 2^64: a zero, or
// a normal value of exponent 0..63 without fraction bits.
namespace fpu_detail {
constexpr bool IsUint64Value(Extended a) {
  const std::int32_t exponent = FpuBinaryExponent(a);
  return IsZero(a) || (!a.sign() && IsNormal(a) && exponent >= 0 && exponent < 64 &&
                       (exponent == 63 || (a.significand << (exponent + 1)) == 0));
}
}  // namespace fpu_detail
constexpr std::uint64_t FpuIntegralToUint64(Extended a) {
  assert(fpu_detail::IsUint64Value(a));
  if (a.exponent() == 0) return 0;
  return a.significand >> static_cast<unsigned>(63 - FpuBinaryExponent(a));
}

}  // namespace repair::x87

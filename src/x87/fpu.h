// Operations of the emulated 80-bit unit. Each computes the exact result and
// rounds it once to a 64-bit significand, to nearest, ties to even, with the
// x87's treatment of zeros, infinities, NaNs and extended subnormals.
//
// Every operation raises its exception flags in `state.status`. A raised
// condition whose mask is clear in `state.control` is a fault: the
// highest-priority one (invalid, denormal, zero-divide, overflow, underflow,
// precision) goes to the host's fault handler (fpu_fault.h), charged to the
// operation's own code in its caller, and the operation does not return.
// Each public operation is an inline step that applies the flags of its
// out-of-line exact part, so that address lies where the caller performed it.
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

#include <bit>
#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu_result.h"
#include "x87/fpu_state.h"

namespace repair::x87 {

enum class FpuOrder { kLess, kEqual, kGreater, kUnordered };

// The exact parts: values and flags, nothing applied to a unit.
namespace fpu_detail {
Result AddResult(Extended a, Extended b);
Result SubtractResult(Extended a, Extended b);
Result MultiplyResult(Extended a, Extended b);
Result DivideResult(Extended a, Extended b);
struct CompareResult {
  FpuOrder order;
  std::uint16_t flags;
};
CompareResult CompareOrder(Extended a, Extended b);
Result FromDoubleResult(std::uint64_t double_bits);
DoubleResult ToDoubleResult(Extended a);
Result RoundToIntegerResult(Extended a);
}  // namespace fpu_detail

[[gnu::always_inline]] inline Extended FpuAdd(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::AddResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuSubtract(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::SubtractResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuMultiply(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::MultiplyResult(a, b));
}
[[gnu::always_inline]] inline Extended FpuDivide(FpuState& state, Extended a, Extended b) {
  return fpu_detail::Accepted(state, fpu_detail::DivideResult(a, b));
}

// Ordered comparison: any NaN operand is an invalid operation.
[[gnu::always_inline]] inline FpuOrder FpuCompare(FpuState& state, Extended a, Extended b) {
  const fpu_detail::CompareResult r = fpu_detail::CompareOrder(a, b);
  fpu_detail::Accept(state, r.flags);
  return r.order;
}

// Sign changes only; no flags, as the unit's own sign instructions.
constexpr Extended FpuNegate(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000U)};
}
constexpr Extended FpuAbs(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFFU)};
}

// Widens a double given as its bit pattern; exact, also for subnormals.
[[gnu::always_inline]] inline Extended FpuFromDouble(FpuState& state, std::uint64_t double_bits) {
  return fpu_detail::Accepted(state, fpu_detail::FromDoubleResult(double_bits));
}
// Stores to a double (bit pattern): 53 bits, ties to even, double subnormals.
// An unmasked overflow faults before anything is returned.
[[gnu::always_inline]] inline std::uint64_t FpuToDouble(FpuState& state, Extended a) {
  const fpu_detail::DoubleResult r = fpu_detail::ToDoubleResult(a);
  fpu_detail::Accept(state, r.flags);
  return r.bits;
}

// Rounds to an integral value, ties to even.
[[gnu::always_inline]] inline Extended FpuRoundToInteger(FpuState& state, Extended a) {
  return fpu_detail::Accepted(state, fpu_detail::RoundToIntegerResult(a));
}
// Exact conversion of an unsigned 64-bit integer. Inline: reading converts
// every value's mantissa with it.
constexpr Extended FpuFromUint64(std::uint64_t value) {
  if (value == 0) return Extended{};
  const int shift = std::countl_zero(value);
  return Extended::Make(false, static_cast<std::uint16_t>(Extended::kBias + 63 - shift),
                        value << shift);
}
// Exact conversion of a signed 32-bit integer.
Extended FpuFromInt32(std::int32_t value);
// An integral extended value below 2^64 as an unsigned integer; the caller
// guarantees the value is integral, non-negative and below 2^64.
std::uint64_t FpuIntegralToUint64(Extended a);

// Either zero, +0 or -0.
constexpr bool FpuIsZero(Extended a) {
  return a.exponent() == 0 && a.significand == 0;
}

// The base-2 exponent: the exponent field minus 16383.
constexpr std::int32_t FpuBinaryExponent(Extended a) {
  return static_cast<std::int32_t>(a.exponent()) - Extended::kBias;
}

}  // namespace repair::x87

// Operations of the emulated 80-bit unit. Each computes the exact result and
// rounds it once to a 64-bit significand, to nearest, ties to even, with the
// x87's treatment of zeros, infinities, NaNs and extended subnormals.
//
// Every operation raises its exception flags in `state.status`. A raised
// condition whose mask is clear in `state.control` is a fault: it is delivered
// through DeliverFault with the code of the highest-priority one (invalid,
// denormal, zero-divide, overflow, underflow, precision) at the caller's
// address, and does not return.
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

#include "platform/extended.h"
#include "platform/fpu_state.h"

namespace repair::platform {

Extended FpuAdd(FpuState& state, Extended a, Extended b);
Extended FpuSubtract(FpuState& state, Extended a, Extended b);
Extended FpuMultiply(FpuState& state, Extended a, Extended b);
Extended FpuDivide(FpuState& state, Extended a, Extended b);

enum class FpuOrder { kLess, kEqual, kGreater, kUnordered };
// Ordered comparison: any NaN operand is an invalid operation.
FpuOrder FpuCompare(FpuState& state, Extended a, Extended b);

// Sign changes only; no flags, as the unit's own sign instructions.
constexpr Extended FpuNegate(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent ^ 0x8000U)};
}
constexpr Extended FpuAbs(Extended a) {
  return Extended{a.significand, static_cast<std::uint16_t>(a.sign_exponent & 0x7FFFU)};
}

// Widens a double given as its bit pattern; exact, also for subnormals.
Extended FpuFromDouble(FpuState& state, std::uint64_t double_bits);
// Stores to a double (bit pattern): 53 bits, ties to even, double subnormals.
// An unmasked overflow faults before anything is returned.
std::uint64_t FpuToDouble(FpuState& state, Extended a);

// Rounds to an integral value, ties to even.
Extended FpuRoundToInteger(FpuState& state, Extended a);
// Exact conversion of an unsigned 64-bit integer. Inline: reading converts
// every value's mantissa with it.
constexpr Extended FpuFromUint64(std::uint64_t value) {
  if (value == 0) return Extended{};
  const int shift = std::countl_zero(value);
  return Extended::Make(false, static_cast<std::uint16_t>(Extended::kBias + 63 - shift), value << shift);
}
// Exact conversion of a signed 32-bit integer.
Extended FpuFromInt32(std::int32_t value);
// An integral extended value below 2^64 as an unsigned integer; the caller
// guarantees the value is integral, non-negative and below 2^64.
std::uint64_t FpuIntegralToUint64(Extended a);

// The base-2 exponent: the exponent field minus 16383.
constexpr std::int32_t FpuBinaryExponent(Extended a) {
  return static_cast<std::int32_t>(a.exponent()) - Extended::kBias;
}

}  // namespace repair::platform

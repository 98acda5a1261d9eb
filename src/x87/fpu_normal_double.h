// The widening of a normal double on its own: for a caller that goes on
// from the widened value apart from the general widening's result, so that
// the integer bit and the exponent's range are known where it is used.
#pragma once

#include <cstdint>

#include "x87/extended.h"
#include "x87/fpu_internal.h"

namespace repair::x87 {

// FpuFromDoubleFast for a normal double, which widens exactly and raises
// nothing; false, with `value` untouched, for any other double.
[[gnu::always_inline]] inline bool FpuFromNormalDouble(std::uint64_t double_bits, Extended& value) {
  if (!fpu_detail::IsNormalDouble(double_bits)) return false;
  const fpu_detail::Unpacked wide = fpu_detail::WidenNormalDouble(double_bits);
  value = Extended::Make((double_bits >> 63) != 0, static_cast<std::uint16_t>(wide.exponent), wide.significand);
  return true;
}

}  // namespace repair::x87

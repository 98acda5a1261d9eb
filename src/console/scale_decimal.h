// A magnitude split into a power of ten and a mantissa of one decimal digit or
// a little more: divided by powers of ten until its binary exponent lies in
// 0..3. The decimal exponent that the fixed form shows, and its digits, come
// from it.
#pragma once

#include <cstdint>

#include "console/scale_power_of_ten.h"
#include "x87/extended.h"
#include "x87/fpu.h"

namespace repair::console {

struct DecimalScaled {
  std::int32_t exponent = 0;  // E: the magnitude is about mantissa * 10^E
  x87::Extended mantissa;     // 0, or in [1, 16)
};

// The steps on the caller's own variables, for a non-negative finite value;
// on_step(k) sees every division, by 10^k. Inline, as the fixed form's
// general path runs them once per value.
template <typename OnStep>
inline void ScaleDecimalSteps(x87::Extended& mantissa, std::int32_t& exponent, OnStep on_step) {
  while (!x87::FpuIsZero(mantissa)) {
    const std::int32_t e = x87::FpuBinaryExponent(mantissa);
    // 19728/65536 is just below log10 2, so a step never overshoots. C++20
    // shifts a negative value arithmetically: the floor, for negative e too.
    const std::int32_t k = (e * 19728) >> 16;
    if (k == 0) break;
    on_step(k);
    exponent += k;
    mantissa = ScaleByPowerOfTen(mantissa, -k);
  }
}

inline void ScaleDecimalSteps(x87::Extended& mantissa, std::int32_t& exponent) {
  ScaleDecimalSteps(mantissa, exponent, [](std::int32_t) {});
}

// The steps from E = 0: a' = magnitude / 10^E, rounded at every step.
DecimalScaled ScaleDecimal(x87::Extended magnitude);

}  // namespace repair::console

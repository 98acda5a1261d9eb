// The value of a scanned real token (scan_real.h), in the steps the digits
// ask for: m := m * 10 and m := m + d for each digit, each one rounded, then
// the scaling by the power of ten (ScaleByPowerOfTen), then the sign. Not a
// correctly rounding conversion, and reproduced as such. While the mantissa
// is an integer below 2^64 those digit steps are exact, so the scan's exact
// mantissa stands for them up to where its exactness ended, and only the
// steps from there on are run.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/scale_power_of_ten.h"
#include "console/scan_real.h"
#include "x87/extended.h"
#include "x87/fpu_fused.h"
#include "x87/fpu_state.h"

namespace repair::console {

// The token's value, on the running thread's unit; `text` is what was
// scanned. For an invalid token, the mantissa up to the byte that made it
// one, unscaled and unsigned, so that a caller's store of it cannot fault.
// Overflow faults from the scaling.
[[gnu::noinline]] x87::Extended ConvertReal(const ScannedReal& scan, const std::uint8_t* text);

// x87::FpuToDouble(fpu, ConvertReal(scan, text)) in one step, for a number
// whose value takes no general step: an exact non-zero mantissa and the one
// table step, or none, that ScaleByPowerOfTen takes for its scale (none is
// the quotient by 10^0 = 1, the mantissa itself). False leaves the unit as it
// was. A padded mantissa is divided as it is, by the power that its scale
// asks for: the exact quotient is the token's own, and both powers (10^16
// at most) are exact, so that it rounds the same.
[[gnu::always_inline]] inline bool StoreRealFast(const ScannedReal& scan, x87::FpuState& fpu,
                                                 std::uint64_t& bits) {
  if (scan.mantissa == 0 || !scan.Exact()) return false;
  const PowerStep power = StepForPower(scan.scale);
  if (power.step == ScaleStep::kDivide || power.step == ScaleStep::kNone) [[likely]] {
    if (!x87::FpuQuotientToDouble(fpu, scan.mantissa, kSmallDivisors[power.k], bits)) return false;
  } else if (power.step == ScaleStep::kInSteps ||
             !x87::FpuProductToDouble(fpu, scan.mantissa, kSmallPowersOfTen[power.k], bits))
      [[unlikely]] {
    return false;
  }
  bits |= static_cast<std::uint64_t>(scan.negative) << 63;
  return true;
}

}  // namespace repair::console

#include "console/convert_real.h"

#include "console/decimal_tables.h"
#include "console/scale_power_of_ten.h"
#include "x87/fpu.h"

namespace repair::console {
x87::Extended ConvertReal(const ScannedReal& scan, const std::uint8_t* text) {
  x87::Extended value = x87::FpuFromUint64(scan.DigitsValue());
  if (!scan.Exact()) {
    // From the first digit that left the integers below 2^64: each step rounded.
    x87::FpuState& fpu = x87::CurrentFpu();
    for (std::uint32_t i = scan.exact_end; i < scan.digits_end; ++i) {
      if (text[i] == '.') continue;
      value = x87::FpuMultiply(fpu, value, kTen);
      value = x87::FpuAdd(fpu, value, x87::FpuFromInt32(text[i] - '0'));
    }
  }
  if (scan.form != RealForm::kNumber) return value;
  value = ScaleByPowerOfTen(value, scan.TokenScale());
  return scan.negative ? x87::FpuNegate(value) : value;  // a zero becomes -0
}

}  // namespace repair::console

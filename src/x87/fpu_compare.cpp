// Ordered comparison.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {

// Orders two extended values: normal pairs at once, without a flag, the rest only after
// unsupported encodings, NaNs and pairs of zeros have left, since OrderOf cannot take those.
CompareResult CompareOrder(Extended a, Extended b) {
  if (AreNormal(a, b)) [[likely]]
    return {OrderOf(a, b), 0};
  if (IsUnsupported(a) || IsUnsupported(b) || IsNaN(a) || IsNaN(b)) {
    return {FpuOrder::kUnordered, kExInvalid};
  }
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  // Zeros are equal whatever their signs.
  if (IsZero(a) && IsZero(b)) return {FpuOrder::kEqual, flags};
  return {OrderOf(a, b), flags};
}

}  // namespace repair::x87::fpu_detail

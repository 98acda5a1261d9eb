/*
 * Starts from exponent 0, so zero and anything in [1, 16) return unchanged.
 */
#include "console/scale_decimal.h"

namespace repair::console {

DecimalScaled ScaleDecimal(x87::Extended magnitude) {
  DecimalScaled scaled{0, magnitude};
  ScaleDecimalSteps(scaled.mantissa, scaled.exponent);
  return scaled;
}

}  // namespace repair::console

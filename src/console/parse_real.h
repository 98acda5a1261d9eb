// Real token text to an extended value: [blanks][sign][digits][.digits][(E|e)[sign]digits].
// The digits are accumulated one at a time (m := m * 10, then m := m + d, each
// rounded) and the result scaled by ScaleByPowerOfTen: not a correctly rounding
// conversion, and reproduced as such. May fault with overflow.
#pragma once

#include <string_view>

#include "platform/extended.h"

namespace repair::console {

struct ParsedReal {
  // When invalid: the mantissa accumulated up to the failure, unscaled and
  // unsigned, so that a caller's store of it cannot fault.
  platform::Extended value;
  bool valid = false;
};

ParsedReal ParseReal(std::string_view text);

}  // namespace repair::console

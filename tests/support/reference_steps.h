// The number paths' steps written out plainly with the unit's general
// operations, as references for the fast paths: ParseReal digit by digit and
// scaled through the tables one operation at a time; FormatFixed scaled,
// multiplied, rounded and rounded half up on a digit string. All on the
// running thread's unit; a fault goes to its handler.
#pragma once

#include <cstdint>
#include <string>

#include "console/parse_real.h"
#include "x87/extended.h"

namespace repair::console::testing {

// ScaleByPowerOfTen's steps: x times 10^e.
x87::Extended ReferenceScale(x87::Extended x, std::int32_t e);

// One digit's step of the mantissa: m := m * 10, m := m + digit, each one
// rounded operation.
x87::Extended ReferenceDigitStep(x87::Extended m, int digit);

// ParseReal digit by digit, then the scale.
ParsedReal ReferenceParse(const std::string& text);

// FormatFixed's text, width and decimals as it takes them.
std::string ReferenceFormat(x87::Extended value, std::int32_t width, std::int32_t decimals);

}  // namespace repair::console::testing

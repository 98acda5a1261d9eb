// Real token text to an extended value: [blanks][sign][digits][.digits][(E|e)[sign]digits].
// The digits are accumulated one at a time (m := m * 10, then m := m + d, each
// rounded) and the result scaled by ScaleByPowerOfTen: not a correctly rounding
// conversion, and reproduced as such. May fault with overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "x87/extended.h"

namespace repair::console {

struct ParsedReal {
  // When invalid: the mantissa accumulated up to the failure, unscaled and
  // unsigned, so that a caller's store of it cannot fault.
  x87::Extended value;
  bool valid = false;
};

ParsedReal ParseReal(std::string_view text);

// The same for a token held in a buffer with kRealTokenPadding readable bytes
// after its end, so that digits can be taken eight at a time.
inline constexpr std::size_t kRealTokenPadding = 16;
ParsedReal ParseRealPadded(const std::uint8_t* text, std::size_t length);

// The same for a token followed by readable - length readable bytes of any
// value (readable >= length), such as one still in the input buffer.
ParsedReal ParseRealWithin(const std::uint8_t* text, std::size_t length, std::size_t readable);

}  // namespace repair::console

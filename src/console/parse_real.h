// Real token text to an extended value: [blanks][sign][digits][.digits][(E|e)[sign]digits].
// The digits are accumulated one at a time (m := m * 10, then m := m + d, each
// rounded) and the result scaled by ScaleByPowerOfTen: not a correctly rounding
// conversion, and reproduced as such. May fault with overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/scale_power_of_ten.h"
#include "platform/extended.h"
#include "platform/fpu.h"

namespace repair::console {

struct ParsedReal {
  // When invalid: the mantissa accumulated up to the failure, unscaled and
  // unsigned, so that a caller's store of it cannot fault.
  platform::Extended value;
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

// A number token scanned where it lies, such as in the input buffer, in one
// pass: `available` bytes of data from `text` (text[0] above the blank), of
// which the first `readable` (>= available) may be read. A length of 0 hands
// the token to the general path: it is not a number ending at a delimiter (a
// byte up to the blank) before `available` and within `cap` bytes, or its
// mantissa leaves the integers below 2^64.
struct ScannedReal {
  std::uint32_t length = 0;
  std::int32_t scale = 0;  // the power of ten to apply
  bool negative = false;
  std::uint64_t mantissa = 0;

  // ParseReal's value of the token. May fault with overflow.
  platform::Extended Value() const {
    const platform::Extended value = ScaleByPowerOfTen(platform::FpuFromUint64(mantissa), scale);
    return negative ? platform::FpuNegate(value) : value;  // a zero becomes -0
  }
};
ScannedReal ScanRealInPlace(const std::uint8_t* text, std::uint32_t available,
                            std::uint32_t readable, std::uint32_t cap);

}  // namespace repair::console

// Real token text to an extended value: the scan and the conversion that
// reading does (scan_real.h, convert_real.h), for a token held as a string.
// May fault with overflow.
#pragma once

#include <string_view>

#include "x87/extended.h"

namespace repair::console {

struct ParsedReal {
  // When invalid: the mantissa accumulated up to the failure, unscaled and
  // unsigned, so that a caller's store of it cannot fault.
  x87::Extended value;
  bool valid = false;
};

// The whole of `text` is the token (at most kRealTokenCap bytes are looked
// at as reading would, a longer text being invalid here).
ParsedReal ParseReal(std::string_view text);

}  // namespace repair::console

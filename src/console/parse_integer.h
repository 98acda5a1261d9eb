// Integer token text to a signed 32-bit value: optional blanks and one sign,
// then decimal digits or a hexadecimal form ("$1A", "x1A", "X1A", "0x1A", "0X1A").
#pragma once

#include <cstdint>
#include <string_view>

namespace repair::console {

struct ParsedInteger {
  std::int32_t value = 0;  // 0 when the text is invalid
  bool valid = false;
};

ParsedInteger ParseInteger(std::string_view text);

}  // namespace repair::console

#include "console/parse_real.h"

#include <cstddef>
#include <cstdint>

#include "console/scale_power_of_ten.h"
#include "platform/fpu.h"

namespace repair::console {
namespace {

bool IsDigit(int byte) { return byte >= '0' && byte <= '9'; }

}  // namespace

ParsedReal ParseReal(std::string_view text) {
  platform::FpuState& fpu = platform::CurrentFpu();
  const platform::Extended ten = platform::FpuFromInt32(10);

  std::size_t i = 0;
  const auto at = [&](std::size_t index) -> int {
    return index < text.size() ? static_cast<std::uint8_t>(text[index]) : -1;
  };
  platform::Extended m{};  // +0
  const auto accumulate = [&](int digit) {
    m = platform::FpuMultiply(fpu, m, ten);
    m = platform::FpuAdd(fpu, m, platform::FpuFromInt32(digit - '0'));
  };
  const auto fail = [&]() { return ParsedReal{m, false}; };

  while (at(i) == ' ') ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
  }
  if (i >= text.size()) return fail();

  // Counts wrap modulo 2^32, as 32-bit registers did; kept unsigned to stay defined.
  std::uint32_t fraction_digits = 0;
  for (; IsDigit(at(i)); ++i) accumulate(at(i));
  if (at(i) == '.') {
    for (++i; IsDigit(at(i)); ++i) {
      accumulate(at(i));
      ++fraction_digits;
    }
  }

  std::uint32_t exponent = 0;
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    bool exponent_negative = false;
    if (at(i) == '+' || at(i) == '-') {
      exponent_negative = at(i) == '-';
      ++i;
    }
    if (!IsDigit(at(i))) return fail();
    for (; IsDigit(at(i)); ++i) {
      exponent = exponent * 10 + static_cast<std::uint32_t>(at(i) - '0');
    }
    if (exponent_negative) exponent = 0U - exponent;
  }
  if (i < text.size()) return fail();

  const std::uint32_t total = exponent - fraction_digits;
  m = ScaleByPowerOfTen(m, static_cast<std::int32_t>(total));
  if (negative) m = platform::FpuNegate(m);  // a zero becomes -0
  return {m, true};
}

}  // namespace repair::console

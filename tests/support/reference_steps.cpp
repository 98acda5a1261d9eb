/*
 * Turns decimal text into extended values and back, one rounded operation at a time.
 * ReferenceParse feeds digits to ReferenceDigitStep and finishes in ReferenceScale;
 * ReferenceFormat uses the same scaling to bring a value near one digit, then cuts its text from a
 * digit string. Merging or swapping the rounded steps can change the last bits, so their order is
 * part of the result.
 */
#include "support/reference_steps.h"

#include <cstddef>
#include <cstdint>
#include <string>

#include "console/scale_power_of_ten_tables.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console::testing {
namespace {

using x87::Extended;

bool IsDigit(int c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Extended ReferenceScale(Extended x, std::int32_t e) {
  if (e == 0) return x;
  if (e >= 5120) return Extended::Make(false, 0x7FFF, Extended::kIntegerBit);
  if (e <= -5120) return Extended{};
  x87::FpuState& fpu = x87::CurrentFpu();
  const bool divide = e < 0;
  const std::int32_t n = divide ? -e : e;
  const auto apply = [&](Extended factor) {
    x = divide ? x87::FpuDivideGeneral(fpu, x, factor) : x87::FpuMultiplyGeneral(fpu, x, factor);
  };
  // The exponent is split over three tables: e = -1000 divides by entries 8, 15 and 1, as 8 + 15 *
  // 32 + 1 * 512 = 1000. The bounds above keep the last index at 9 or less.
  apply(kSmallPowersOfTen[n % 32]);
  if (n >= 32 && (n / 32) % 16 != 0) apply(kMediumPowersOfTen[(n / 32) % 16]);
  if (n >= 512) apply(kLargePowersOfTen[n / 512]);
  return x;
}

Extended ReferenceDigitStep(Extended m, int digit) {
  x87::FpuState& fpu = x87::CurrentFpu();
  m = x87::FpuMultiplyGeneral(fpu, m, x87::FpuFromInt32(10));
  return x87::FpuAddGeneral(fpu, m, x87::FpuFromInt32(digit));
}

ParsedReal ReferenceParse(const std::string& text) {
  std::size_t i = 0;
  // Gives -1 past the end; the unsigned cast keeps a byte of 0xFF from looking the same.
  const auto at = [&](std::size_t k) {
    return k < text.size() ? static_cast<std::uint8_t>(text[k]) : -1;
  };
  Extended m{};
  const auto add = [&](int c) { m = ReferenceDigitStep(m, c - '0'); };
  while (at(i) == ' ') ++i;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') negative = at(i++) == '-';
  if (i >= text.size()) return {m, false};
  std::uint32_t fraction = 0;
  for (; IsDigit(at(i)); ++i) add(at(i));
  if (at(i) == '.') {
    for (++i; IsDigit(at(i)); ++i, ++fraction) add(at(i));
  }
  std::uint32_t exponent = 0;
  if (at(i) == 'E' || at(i) == 'e') {
    ++i;
    bool exponent_negative = false;
    if (at(i) == '+' || at(i) == '-') exponent_negative = at(i++) == '-';
    if (!IsDigit(at(i))) return {m, false};
    for (; IsDigit(at(i)); ++i) exponent = exponent * 10 + static_cast<std::uint32_t>(at(i) - '0');
    if (exponent_negative) exponent = 0U - exponent;
  }
  if (i < text.size()) return {m, false};
  // The unsigned difference wraps and the cast restores its sign: "12.5E-1" has m = 125 and
  // fraction 1, so the scale is -2 and the result 1.25.
  m = ReferenceScale(m, static_cast<std::int32_t>(exponent - fraction));
  return {negative ? x87::FpuNegate(m) : m, true};
}

std::string ReferenceFormat(Extended value, std::int32_t width, std::int32_t decimals) {
  x87::FpuState& fpu = x87::CurrentFpu();
  if (width > 255) width = 255;
  const bool negative = value.sign();
  Extended a = x87::FpuAbs(value);
  const auto pad = [&](const std::string& body) {
    const auto w = static_cast<std::size_t>(width > 0 ? width : 0);
    std::string text(body.size() < w ? w - body.size() : 0, ' ');
    text += body;
    return text;
  };
  const bool unnormal = a.exponent() != 0 && (a.significand >> 63) == 0;
  if (a.exponent() == 0x7FFF || unnormal) {
    return pad(a.significand == Extended::kIntegerBit && !unnormal ? (negative ? "-Inf" : "+Inf")
                                                                   : "Nan");
  }
  const auto scale_decimal = [&](std::int32_t& big_e) {
    while (!(a.exponent() == 0 && a.significand == 0)) {
      const std::int32_t e = x87::FpuBinaryExponent(a);
      // 19728 / 65536 is just under log10(2). A binary exponent of 10 gives k = 3, so 1024 becomes
      // 1.024; negative ones round away from zero, so 0.5 gives -1 and becomes 5. The loop ends
      // with a from 1 to below 16, or zero.
      const auto k =
          static_cast<std::int32_t>(e >= 0 ? e * 19728 / 65536 : -((-e * 19728 + 65535) / 65536));
      if (k == 0) break;
      big_e += k;
      a = ReferenceScale(a, -k);
    }
  };
  const auto scaled_digits = [&]() {
    const Extended y = x87::FpuRoundToIntegerGeneral(
        fpu, x87::FpuMultiplyGeneral(fpu, a, x87::FpuFromUint64(100000000000000000ULL)));
    return x87::FpuIntegralToUint64(y);
  };
  const auto make_digits = [&](std::int32_t p) {
    std::uint64_t y = scaled_digits();
    // s[0] holds the tens digit, s[1] the units and the rest decimals: 12.5 gives "125" and zeros.
    // Past index 18 there are only zeros.
    std::string s(static_cast<std::size_t>(p > 18 ? p + 1 : 19), '0');
    if (y >= 1000000000000000000ULL) {
      s[0] = '1';
      y -= 1000000000000000000ULL;
    }
    for (std::size_t place = 18; place >= 1; --place, y /= 10)
      s[place] = static_cast<char>('0' + y % 10);
    // Rounds half up at index p. The carry stops at s[0] at the latest, which is 0 or 1: 9.96 at p
    // = 2 becomes 10.0.
    if (p < 18 && s[static_cast<std::size_t>(p) + 1] >= '5') {
      auto place = static_cast<std::size_t>(p);
      while (s[place] == '9') s[place--] = '0';
      ++s[place];
    }
    return s;
  };
  const auto exponent_form = [&](std::int32_t big_e) {
    // Sign, point, "E+" and four exponent digits take 8 places, leaving d digits: width 12 gives
    // 4.
    const std::int32_t d = width - 8 < 2 ? 2 : width - 8 > 18 ? 18 : width - 8;
    // From 10 upwards the first digit sits at s[0], so the last one kept is an index earlier.
    const std::string s = make_digits(scaled_digits() < 1000000000000000000ULL ? d : d - 1);
    std::size_t first = 1;
    if (s[0] == '1') {
      first = 0;
      ++big_e;
    }
    std::string body = negative ? "-" : " ";
    body += s[first];
    body += '.';
    body += s.substr(first + 1, static_cast<std::size_t>(d - 1));
    body += big_e >= 0 ? "E+" : "E-";
    const std::string digits = std::to_string(big_e >= 0 ? big_e : -big_e);
    body.append(4 - digits.size(), '0');
    body += digits;
    return pad(body);
  };
  std::int32_t big_e = 0;
  if (decimals < 0) {
    scale_decimal(big_e);
    return exponent_form(big_e);
  }
  if (decimals > 216) decimals = 216;
  if (x87::FpuCompareGeneral(fpu, a, x87::FpuFromInt32(10)) != x87::FpuOrder::kLess) {
    scale_decimal(big_e);
    if (big_e > 35) return exponent_form(big_e);
  }
  // The integer part ends at index big_e + 1. For 1234.5 with one decimal, a is 1.2345, big_e 3
  // and p 5: s[1] to s[4] give "1234" and s[5] gives "5".
  const std::int32_t p = big_e + 1 + decimals;
  const std::string s = make_digits(p);
  std::string body = negative ? "-" : "";
  const std::size_t first = s[0] == '1' ? 0 : 1;
  body += s.substr(first, static_cast<std::size_t>(big_e) + 2 - first);
  if (decimals > 0) {
    body += '.';
    body += s.substr(static_cast<std::size_t>(big_e) + 2, static_cast<std::size_t>(decimals));
  }
  return pad(body);
}

}  // namespace repair::console::testing

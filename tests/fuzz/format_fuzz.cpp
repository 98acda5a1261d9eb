// FormatFixed on arbitrary 10-byte extended patterns, widths and decimal
// counts: at most 255 characters, only the characters the format knows, no
// fault under the program's control word, the fixed form's shape, and the
// digits of integers below 10^17 shown with 0 decimals come back unchanged.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/format_fixed.h"
#include "fuzz/fuzz_check.h"
#include "x87/fpu.h"

namespace repair::fuzz {
namespace {

constexpr const char* kTarget = "format_fuzz";
constexpr std::uint16_t kProgramControlWord = 0x1332;

struct FormatCall {
  x87::Extended value;
  std::int32_t width = 0;
  std::int32_t decimals = 0;
  console::FixedText text{};
  std::uint32_t length = 0;
};

void FormatBody(void* context) {
  auto* call = static_cast<FormatCall*>(context);
  call->length = console::FormatFixed(call->value, call->width, call->decimals, call->text);
}

std::int32_t Int32At(const std::uint8_t* bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= std::uint32_t{bytes[i]} << (8 * i);
  return static_cast<std::int32_t>(value);
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// An integral value below 10^17, or -1.
long long SmallInteger(x87::Extended value) {
  const std::int32_t e = x87::FpuBinaryExponent(value);
  if (value.exponent() == 0) return value.significand == 0 ? 0 : -1;
  if ((value.significand >> 63) == 0 || e < 0 || e > 56) return -1;
  const int shift = 63 - e;
  if ((value.significand & ((std::uint64_t{1} << shift) - 1)) != 0) return -1;
  const std::uint64_t n = value.significand >> shift;
  return n < 100000000000000000ULL ? static_cast<long long>(n) : -1;
}

}  // namespace

int CheckFormat(const std::uint8_t* data, std::size_t size) {
  if (size < 12) return 0;
  std::array<std::uint8_t, 10> pattern{};
  std::memcpy(pattern.data(), data, 10);
  FormatCall call;
  call.value = x87::Extended::FromBytes(pattern);
  // Widths and decimals around the limits that matter, or any 32-bit value.
  call.width = size >= 16 ? Int32At(data + 10) : static_cast<std::int32_t>(data[10]) - 8;
  call.decimals = size >= 20 ? Int32At(data + 14) : static_cast<std::int32_t>(data[11]) - 16;
  if (size >= 20 && data[18] < 0xF0) {
    call.width %= 300;
    call.decimals %= 230;
  }
  const std::string where = "value " + Hex(data, 10) + " width " + std::to_string(call.width) +
                            " decimals " + std::to_string(call.decimals);

  if (RunCatchingFaults(kProgramControlWord, &FormatBody, &call) != 0) {
    Fail(kTarget, "a fault while formatting, " + where);
    return 0;
  }
  if (call.length > 255) {
    Fail(kTarget, "longer than 255, " + where);
    return 0;
  }
  const std::string_view text(call.text.data(), call.length);
  std::string shown(1, '"');
  shown.append(text).append("\", ").append(where);
  const std::size_t body_at = text.find_first_not_of(' ');
  const std::string_view body =
      body_at == std::string_view::npos ? std::string_view{} : text.substr(body_at);
  const std::int32_t width = call.width > 255 ? 255 : call.width;
  if (width > 0 && text.size() < static_cast<std::size_t>(width))
    Fail(kTarget, "narrower than the width, " + shown);
  const bool exponent_form = body.find('E') != std::string_view::npos;
  // Blanks only to fill the width (the exponent form's body has its own lead blank).
  const std::size_t natural =
      exponent_form
          ? static_cast<std::size_t>(std::clamp<std::int64_t>(std::int64_t{width} - 8, 2, 18) + 8)
          : body.size();
  if (text.size() != std::max<std::size_t>(natural, static_cast<std::size_t>(std::max(width, 0)))) {
    Fail(kTarget, "blanks beyond the width, " + shown);
  }

  // Unnormals (an exponent without the integer bit) print as Nan too.
  const bool unnormal = call.value.exponent() != 0 && (call.value.significand >> 63) == 0;
  if (call.value.exponent() == 0x7FFF || unnormal) {
    if (body != "+Inf" && body != "-Inf" && body != "Nan")
      Fail(kTarget, "not Inf or Nan, " + shown);
    return 0;
  }
  for (const char c : text) {
    if (!(IsDigit(c) || c == ' ' || c == '-' || c == '+' || c == '.' || c == 'E')) {
      Fail(kTarget, "a character the format does not know, " + shown);
      return 0;
    }
  }
  if (call.decimals < 0 && !exponent_form)
    Fail(kTarget, "negative decimals without exponent form, " + shown);
  if (exponent_form) {
    // [-| ]d.d...E(+|-)dddd, with 2 to 18 digits.
    const std::size_t e = text.find('E');
    if (text.size() < e + 6 || (text[e + 1] != '+' && text[e + 1] != '-') || text.size() != e + 6) {
      Fail(kTarget, "exponent part, " + shown);
    }
    return 0;
  }
  // Fixed form: [-]digits[.decimals digits], no leading zero but the single one.
  std::string_view rest = body;
  if (!rest.empty() && rest[0] == '-') rest.remove_prefix(1);
  if (call.value.sign() != (!body.empty() && body[0] == '-')) Fail(kTarget, "sign, " + shown);
  const std::size_t point = rest.find('.');
  const std::string_view integer = rest.substr(0, point);
  const std::int32_t decimals = call.decimals > 216 ? 216 : call.decimals;
  if (integer.empty() || (integer.size() > 1 && integer[0] == '0'))
    Fail(kTarget, "integer part, " + shown);
  for (const char c : integer) {
    if (!IsDigit(c)) Fail(kTarget, "integer part, " + shown);
  }
  if (decimals == 0 ? point != std::string_view::npos
                    : point == std::string_view::npos ||
                          rest.size() - point - 1 != static_cast<std::size_t>(decimals)) {
    Fail(kTarget, "decimals, " + shown);
  }
  const std::string_view fraction =
      point == std::string_view::npos ? std::string_view{} : rest.substr(point + 1);
  for (const char c : fraction) {
    if (!IsDigit(c)) Fail(kTarget, "fraction, " + shown);
  }
  // Exact integers below 10^17 come back digit for digit, with zeros after the point.
  if (const long long n = SmallInteger(call.value);
      n >= 0 && (std::string(integer) != std::to_string(n) ||
                 fraction.find_first_not_of('0') != std::string_view::npos)) {
    Fail(kTarget, "the integer does not come back, " + shown);
  }
  return 0;
}

}  // namespace repair::fuzz

REPAIR_FUZZ_TARGET(CheckFormat)

#include "console/format_fixed.h"

#include "console/decimal_tables.h"
#include "console/direct_rounding.h"
#include "console/fixed_digits.h"
#include "console/scale_decimal.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console {
namespace {

using x87::Extended;

// Above this decimal exponent the fixed form would pass 37 integer digits.
constexpr std::int32_t kMaxFixedExponent = 35;

// The general steps' rounded digits through WriteFixedFast where it takes
// them, else through the pair-by-pair writer.
std::uint32_t WriteRounded(bool negative, std::uint64_t rounded, std::uint32_t decimals,
                           std::int32_t width, FixedText& text) {
  if (rounded < kFastLimit && decimals <= kFastDecimals && width <= kFastWidth) {
    const std::uint64_t scale = kPowersOfTen[decimals];
    const FixedParts parts{rounded / scale, rounded % scale};
    return static_cast<std::uint32_t>(
        WriteFixedFast(negative, parts, decimals, width, text.data()) - text.data());
  }
  return WriteByPairs(negative, rounded, decimals, width, text);
}

}  // namespace

// Out of line: the registers its steps need would otherwise be saved on the
// direct path too.
[[gnu::noinline]] std::uint32_t FormatFixedGeneral(Extended value, std::int32_t width,
                                                   std::int32_t decimals, FixedText& text) {
  const bool negative = value.sign();
  const Extended magnitude = x87::FpuAbs(value);
  // An unnormal (integer bit clear above the least exponent) is no number to
  // the unit: any arithmetic on it faults as invalid, so it prints as "Nan".
  const bool unnormal =
      magnitude.exponent() != 0 && (magnitude.significand & Extended::kIntegerBit) == 0;
  if (magnitude.exponent() == Extended::kMaxExponent || unnormal)
    return WriteSpecial(value, width, text);

  if (decimals < 0) {
    const DecimalScaled scaled = ScaleDecimal(magnitude);
    return WriteExponentForm(negative, scaled.exponent, scaled.mantissa, width, text);
  }
  if (decimals > kMaxDecimals) decimals = kMaxDecimals;

  x87::FpuState& fpu = x87::CurrentFpu();
  // The scaled value in two plain variables: a DecimalScaled in memory costs
  // a stall per value where its 16-bit half is reloaded as part of a word.
  std::int32_t exponent = 0;
  Extended mantissa = magnitude;
  if (x87::FpuCompare(fpu, magnitude, kTen) != x87::FpuOrder::kLess) {
    ScaleDecimalSteps(mantissa, exponent);
    // From 2^120 up the first step alone gives k >= 36.
    if (exponent > kMaxFixedExponent) {
      return WriteExponentForm(negative, exponent, mantissa, width, text);
    }
  }

  const std::int32_t last_place = exponent + 1 + decimals;
  if (last_place < kValuePlaces) {
    return WriteRounded(negative, RoundedDigits(ScaledDigitsOn(fpu, mantissa), last_place),
                        static_cast<std::uint32_t>(decimals), width, text);
  }
  DigitString digits;
  MakeDigits(ScaledDigitsOn(fpu, mantissa), last_place, digits);
  return WriteDigitString(negative, digits, exponent, decimals, width, text);
}

std::uint32_t FormatFixed(Extended value, std::int32_t width, std::int32_t decimals,
                          FixedText& text) {
  if (width > kMaxFixedWidth) width = kMaxFixedWidth;
  FixedParts parts;
  if (DirectRounded(x87::CurrentFpu(), x87::FpuAbs(value), decimals, parts)) [[likely]] {
    const auto places = static_cast<std::uint32_t>(decimals);
    if (width <= kFastWidth) [[likely]] {
      return static_cast<std::uint32_t>(
          WriteFixedFast(value.sign(), parts, places, width, text.data()) - text.data());
    }
    return WriteByPairs(value.sign(), parts.integer * kPowersOfTen[places] + parts.fraction, places,
                        width, text);
  }
  return FormatFixedGeneral(value, width, decimals, text);
}

bool FormatFixedInPlace(bool negative, Extended magnitude, std::int32_t width,
                        std::int32_t decimals, char* out, char*& end) {
  // The direct form's digits are below the fast writer's limit, its decimals within its own.
  static_assert(kDirectLimit <= kFastLimit &&
                kDirectDecimals <= static_cast<std::int32_t>(kFastDecimals));
  FixedParts parts;
  if (width > kInPlaceFixedWidth || !DirectRoundedWhereAllowed(magnitude, decimals, parts)) {
    return false;
  }
  end = WriteFixedFast(negative, parts, static_cast<std::uint32_t>(decimals), width, out);
  return true;
}

bool FormatDoubleInPlace(bool negative, std::uint64_t magnitude_bits, std::int32_t width,
                         std::int32_t decimals, char* out, char*& end) {
  FixedParts parts;
  if (width > kInPlaceFixedWidth ||
      !DirectRoundedDoubleWhereAllowed(magnitude_bits, decimals, parts)) {
    return false;
  }
  end = WriteFixedFast(negative, parts, static_cast<std::uint32_t>(decimals), width, out);
  return true;
}

}  // namespace repair::console

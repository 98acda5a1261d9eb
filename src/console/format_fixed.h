// The fixed-point text of an extended value: digits from an 18-digit decimal
// expansion, rounded half up at the requested place; the exponent form for
// negative decimals and from 2^120 up; "+Inf", "-Inf", "Nan". Arithmetic runs
// on the running thread's unit and raises no fault.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "x87/extended.h"

namespace repair::console {

inline constexpr std::size_t kFixedTextSize = 255;
// Places 0 (the lead slot) to 252: 35 + 1 + 216 is the last the fixed form asks for.
inline constexpr std::size_t kDigitPlaces = 253;
inline constexpr std::int32_t kMaxFixedWidth = 255;
inline constexpr std::int32_t kMaxDecimals = 216;

using FixedText = std::array<char, kFixedTextSize>;
using DigitString = std::array<char, kDigitPlaces>;

struct DecimalScaled {
  std::int32_t exponent = 0;  // E: the magnitude is about mantissa * 10^E
  x87::Extended mantissa;  // 0, or in [1, 16)
};

// Divides a non-negative finite value by powers of ten until its binary
// exponent lies in 0..3.
DecimalScaled ScaleDecimal(x87::Extended magnitude);

// a' * 10^17 rounded to an integer: the 18 digits (19 with a lead '1') that a'
// contributes. a' is 0 or in [1, 16).
std::uint64_t ScaledDigits(x87::Extended mantissa);

// Places 0 to last_place (1..252) of the digit string of a': the lead slot '0'
// or '1', then 18 digits, '0' beyond; rounded half up at last_place when it is
// below 18.
void MakeDigits(x87::Extended mantissa, std::int32_t last_place, DigitString& digits);

// Writes the text into `text` and returns its length (at most 255).
std::uint32_t FormatFixed(x87::Extended value, std::int32_t width, std::int32_t decimals,
                          FixedText& text);

// FormatFixedInPlace takes widths up to this, and writes no byte from `out` +
// kInPlaceFixedRoom on.
inline constexpr std::int32_t kInPlaceFixedWidth = 25;
inline constexpr std::uint32_t kInPlaceFixedRoom = 40;
// FormatFixed's text for the usual value, written at `out`, where the bytes
// behind it are scratch: its length, or 0 (bytes written, the unit untouched)
// when the value is one for FormatFixed.
std::uint32_t FormatFixedInPlace(x87::Extended value, std::int32_t width,
                                 std::int32_t decimals, char* out);

}  // namespace repair::console

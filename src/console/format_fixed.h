// The fixed-point text of an extended value: digits from an 18-digit decimal
// expansion, rounded half up at the requested place; the exponent form for
// negative decimals and from 2^120 up; "+Inf", "-Inf", "Nan". Arithmetic runs
// on the running thread's unit and raises no fault.
#pragma once

#include <cstdint>

#include "console/fixed_writers.h"
#include "x87/extended.h"

namespace repair::console {

inline constexpr std::int32_t kMaxFixedWidth = 255;
inline constexpr std::int32_t kMaxDecimals = 216;

// Writes the text into `text` and returns its length (at most 255).
std::uint32_t FormatFixed(x87::Extended value, std::int32_t width, std::int32_t decimals,
                          FixedText& text);
// FormatFixed's general steps alone, for every value (width at most 255):
// what the direct form and FormatFixedInPlace stand in for.
std::uint32_t FormatFixedGeneral(x87::Extended value, std::int32_t width, std::int32_t decimals,
                                 FixedText& text);

// FormatFixedInPlace takes widths up to the longest body of the fast writer,
// so that its text is never longer, and writes no byte from `out` +
// kInPlaceFixedRoom on.
inline constexpr std::int32_t kInPlaceFixedWidth = kMaxFastBody;
inline constexpr std::uint32_t kInPlaceFixedRoom = kMaxFastBody + kFastScratch;
// FormatFixed's text for the usual value, given as its sign and magnitude,
// written from `out` to `end`, where the bytes behind it are scratch; false
// (bytes written) when the value is one for FormatFixed. Only where
// DirectRoundingAllowed holds on the running thread's unit, which the caller
// checks (once for many values); the unit is left untouched.
bool FormatFixedInPlace(bool negative, x87::Extended magnitude, std::int32_t width,
                        std::int32_t decimals, char* out, char*& end);
// FormatFixedInPlace for a double, given as its sign and its magnitude's bit
// pattern (sign bit clear); false also, with nothing written, for a magnitude
// that is not a normal double.
bool FormatDoubleInPlace(bool negative, std::uint64_t magnitude_bits, std::int32_t width,
                         std::int32_t decimals, char* out, char*& end);

}  // namespace repair::console

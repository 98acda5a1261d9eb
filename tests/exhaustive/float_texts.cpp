// Every float, widened to a double, through the driver's value statement
// (width 0, two decimals, a blank behind) against the widening and
// FormatFixed's general steps: the same bytes, flags and fault. Each value
// runs with the precision flag clear (FormatFixed's direct form and the
// general steps) and raised, as it is once an inexact number was read (the
// statement in place).
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console_output.h"
#include "console/format_fixed.h"
#include "exhaustive/sweep.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::exhaustive {
namespace {

using x87::Extended;

constexpr std::uint64_t kFloatsPerUnit = std::uint64_t{1} << 20;
constexpr std::uint64_t kUnits = (std::uint64_t{1} << 32) / kFloatsPerUnit;

// The double of the same value, in integer steps, so that a signalling NaN
// stays one on every host.
std::uint64_t WidenFloat(std::uint32_t f) {
  const std::uint64_t sign = std::uint64_t{f >> 31} << 63;
  std::int32_t exponent = static_cast<std::int32_t>((f >> 23) & 0xFF);
  std::uint64_t fraction = f & 0x7FFFFF;
  if (exponent == 0xFF) return sign | (std::uint64_t{0x7FF} << 52) | (fraction << 29);
  if (exponent == 0) {
    if (fraction == 0) return sign;
    // A subnormal float is a normal double: its leading bit to bit 23.
    const int shift = std::countl_zero(static_cast<std::uint32_t>(fraction)) - 8;
    fraction = (fraction << shift) & 0x7FFFFF;
    exponent = 1 - shift;
  }
  return sign | (static_cast<std::uint64_t>(exponent - 127 + 1023) << 52) | (fraction << 29);
}

struct Text {
  std::uint32_t length = 0;
  char bytes[console::kFixedTextSize + 1] = {};
  Effect effect;
};

UnitResult Run(std::uint64_t unit, double share) {
  UnitResult result;
  x87::FpuState& fpu = x87::CurrentFpu();
  x87::ResetFpu(fpu, kProgramControlWord);
  console::ConsoleOutput output;
  output.open = true;
  const Stride stride = StrideFor(kFloatsPerUnit, share, unit);
  for (std::uint64_t i = stride.first; i < kFloatsPerUnit; i += stride.step) {
    const auto f = static_cast<std::uint32_t>(unit * kFloatsPerUnit + i);
    const std::uint64_t bits = WidenFloat(f);

    Text want;
    fpu.status = 0;
    try {
      console::FixedText text;
      want.length = console::FormatFixedGeneral(x87::FpuFromDoubleGeneral(fpu, bits), 0, 2, text);
      std::memcpy(want.bytes, text.data(), want.length);
      want.bytes[want.length++] = ' ';
    } catch (const FaultCaught& fault) {
      want.effect.fault = fault.condition;
    }
    want.effect.status = fpu.status;

    for (const std::uint16_t before : {std::uint16_t{0}, x87::kExPrecision}) {
      ++result.cases;
      Text got;
      fpu.status = before;
      output.fill = 0;
      try {
        console::ValueStatements statements(output, fpu);
        statements.Write(bits, 0, 2, ' ');
        // Not a device: only a statement in place ends buffered.
        if (!statements.CheckDue()) ++result.taken;
        got.length = output.fill;
        std::memcpy(got.bytes, output.buffer, got.length);
      } catch (const FaultCaught& fault) {
        got.effect.fault = fault.condition;
      }
      got.effect.status = fpu.status;
      const auto want_status = static_cast<std::uint16_t>(want.effect.status | before);
      if (got.effect.fault != want.effect.fault || got.effect.status != want_status ||
          (want.effect.fault == 0 &&
           std::string(got.bytes, got.length) != std::string(want.bytes, want.length))) {
        result.Differs("float " + Hex(f) + " (double " + Hex(bits) + "), flags before " +
                       std::to_string(before) + ": statement \"" +
                       std::string(got.bytes, got.length) + "\" flags " +
                       std::to_string(got.effect.status) + " fault " +
                       std::to_string(got.effect.fault) + "; general steps \"" +
                       std::string(want.bytes, want.length) + "\" flags " +
                       std::to_string(want_status) + " fault " + std::to_string(want.effect.fault));
      }
    }
  }
  return result;
}

}  // namespace

const Sweep& FloatTextsSweep() {
  static const Sweep sweep{"floats", "every float widened, as the value statement writes it",
                           kUnits, &Run};
  return sweep;
}

}  // namespace repair::exhaustive

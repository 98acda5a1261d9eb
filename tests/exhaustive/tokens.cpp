// Decimal tokens through the read and store the driver makes (ReadRealStored
// in the buffer, the one-step store where it takes the token, the caller's
// store where not) against the general conversion of the same number: the
// mantissa digit by digit and the scale by the general operations, then the
// general store. The number is known from how its token was written, so the
// reference needs no scan. Every token of 1 to 7 significant digits; a
// sample of those of 8 to 19, stratified as below.
//
// A token: an optional sign, up to three zeros, the significant digits (the
// first one not zero), up to three zeros, the point at any place among those
// digits or none, and no exponent or one from -30 to 30. Signs, letters and
// the exponent's sign vary with the case.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "console/console_input.h"
#include "console/decimal_tables.h"
#include "console/pending_io_error.h"
#include "exhaustive/sweep.h"
#include "support/reference_steps.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::exhaustive {
namespace {

using x87::Extended;

constexpr std::int32_t kMaxZeros = 3;
constexpr std::int32_t kExponentLow = -30;
constexpr std::int32_t kExponentHigh = 30;
// Form 0 is the plain one; form k > 0 has the exponent kExponentLow + k - 1.
constexpr std::int32_t kForms = 1 + kExponentHigh - kExponentLow + 1;
constexpr std::int32_t kMaxSignificant = 19;
constexpr std::int32_t kMaxDigits = kMaxZeros + kMaxSignificant + kMaxZeros;
// Every scale a token can have: exponent minus fraction digits.
constexpr std::int32_t kLowestScale = kExponentLow - kMaxDigits;
constexpr std::int32_t kScales = kExponentHigh - kLowestScale + 1;

struct Reference {
  std::uint64_t bits = 0;
  Effect effect;
};

// The general conversion of the mantissa `digits` (its trailing zeros
// included) for every scale, on the running thread's unit.
void ReferencesFor(const char* digits, std::int32_t count, Reference (&references)[kScales]) {
  x87::FpuState& fpu = x87::CurrentFpu();
  fpu.status = 0;
  Extended m{};
  for (std::int32_t i = 0; i < count; ++i)
    m = console::testing::ReferenceDigitStep(m, digits[i] - '0');
  const std::uint16_t mantissa_status = fpu.status;
  for (std::int32_t k = 0; k < kScales; ++k) {
    Reference& reference = references[k];
    reference = {};
    fpu.status = mantissa_status;
    try {
      reference.bits =
          x87::FpuToDoubleGeneral(fpu, console::testing::ReferenceScale(m, kLowestScale + k));
    } catch (const FaultCaught& fault) {
      reference.effect.fault = fault.condition;
    }
    reference.effect.status = fpu.status;
  }
}

// One token of a mantissa's digits: its sign, shape and exponent, with the
// case number `mix` choosing the spellings.
struct Shape {
  std::int32_t lead = 0;
  std::int32_t point = 0;  // before digit `point` of all lead + significant + trail; past: none
  std::int32_t form = 0;
  std::uint64_t mix = 0;
};

class TokenRunner {
 public:
  TokenRunner() {
    input_.open = true;
    x87::ResetFpu(x87::CurrentFpu(), kProgramControlWord);
  }

  // All tokens of the significant digits `significant` (count n), for every
  // trail of zeros, lead of zeros, point and form.
  void RunAll(const char* significant, std::int32_t n, std::uint64_t mix, UnitResult& result) {
    char digits[kMaxDigits] = {};
    for (std::int32_t trail = 0; trail <= kMaxZeros; ++trail) {
      std::memcpy(digits, significant, static_cast<std::size_t>(n));
      std::memset(digits + n, '0', static_cast<std::size_t>(trail));
      ReferencesFor(digits, n + trail, references_);
      for (std::int32_t lead = 0; lead <= kMaxZeros; ++lead) {
        const std::int32_t all = lead + n + trail;
        for (std::int32_t point = 0; point <= all + 1; ++point) {
          for (std::int32_t form = 0; form < kForms; ++form) {
            Run(digits, n + trail, Shape{lead, point, form, mix++}, result);
          }
        }
      }
    }
  }

 private:
  void Run(const char* digits, std::int32_t count, const Shape& shape, UnitResult& result) {
    // The token.
    std::uint8_t text[64];
    std::uint32_t length = 0;
    const std::uint64_t sign = shape.mix % 3;
    const bool negative = sign == 2;
    if (sign != 0) text[length++] = negative ? '-' : '+';
    const std::int32_t all = shape.lead + count;
    for (std::int32_t i = 0; i < all; ++i) {
      if (i == shape.point) text[length++] = '.';
      text[length++] = static_cast<std::uint8_t>(i < shape.lead ? '0' : digits[i - shape.lead]);
    }
    if (shape.point == all) text[length++] = '.';
    std::int32_t exponent = 0;
    if (shape.form != 0) {
      exponent = kExponentLow + shape.form - 1;
      text[length++] = (shape.mix >> 2) % 2 == 0 ? 'E' : 'e';
      if (exponent < 0) {
        text[length++] = '-';
      } else if ((shape.mix >> 3) % 2 == 0) {
        text[length++] = '+';
      }
      const std::int32_t magnitude = exponent < 0 ? -exponent : exponent;
      if (magnitude >= 10) text[length++] = static_cast<std::uint8_t>('0' + magnitude / 10);
      text[length++] = static_cast<std::uint8_t>('0' + magnitude % 10);
    }
    const std::int32_t fraction = shape.point <= all ? all - shape.point : 0;
    const Reference& want = references_[exponent - fraction - kLowestScale];
    const std::uint64_t want_bits = want.bits | (std::uint64_t{negative} << 63);

    // The read, in the buffer, with a blank behind.
    std::memcpy(input_.buffer, text, length);
    input_.buffer[length] = ' ';
    input_.position = 0;
    input_.end = length + 1;
    console::PendingIoError() = 0;
    x87::FpuState& fpu = x87::CurrentFpu();
    const std::uint16_t before = (shape.mix >> 4) % 2 == 0 ? 0 : x87::kExPrecision;
    fpu.status = before;
    std::uint64_t bits = 0;
    Effect got;
    ++result.cases;
    try {
      Extended value;
      if (console::ReadRealStored(input_, fpu, bits, value)) {
        ++result.taken;
      } else {
        bits = x87::FpuToDouble(fpu, value);
      }
    } catch (const FaultCaught& fault) {
      got.fault = fault.condition;
    }
    got.status = fpu.status;
    const auto want_status = static_cast<std::uint16_t>(want.effect.status | before);
    if (got.fault != want.effect.fault || got.status != want_status ||
        (want.effect.fault == 0 && bits != want_bits) || input_.position != length ||
        console::PendingIoError() != 0) {
      result.Differs("token \"" + std::string(reinterpret_cast<const char*>(text), length) +
                     "\", flags before " + std::to_string(before) + ": read " + Hex(bits) +
                     " flags " + std::to_string(got.status) + " fault " +
                     std::to_string(got.fault) + " consumed " + std::to_string(input_.position) +
                     " code " + std::to_string(console::PendingIoError()) +
                     "; general conversion " + Hex(want_bits) + " flags " +
                     std::to_string(want_status) + " fault " + std::to_string(want.effect.fault));
    }
  }

  console::ConsoleInput input_;
  Reference references_[kScales];
};

// Short tokens: units of at most kShortBlock significant digit strings of
// one length, the lengths 1 to 7 in turn.
constexpr std::int32_t kShortMax = 7;
constexpr std::uint64_t kShortBlock = 10000;

// The significant strings of n digits: 9 * 10^(n - 1); the units before
// length n.
std::uint64_t StringsOf(std::int32_t n) {
  return 9 * console::kPowersOfTen[static_cast<std::size_t>(n - 1)];
}
std::uint64_t BlocksOf(std::int32_t n) {
  return (StringsOf(n) + kShortBlock - 1) / kShortBlock;
}
std::uint64_t ShortUnits() {
  std::uint64_t units = 0;
  for (std::int32_t n = 1; n <= kShortMax; ++n) units += BlocksOf(n);
  return units;
}

void WriteDecimal(std::uint64_t value, std::int32_t n, char* digits) {
  for (std::int32_t i = n - 1; i >= 0; --i, value /= 10)
    digits[i] = static_cast<char>('0' + value % 10);
}

UnitResult RunShort(std::uint64_t unit, double share) {
  std::int32_t n = 1;
  while (unit >= BlocksOf(n)) unit -= BlocksOf(n++);
  const std::uint64_t first = unit * kShortBlock;
  const std::uint64_t count = std::min(kShortBlock, StringsOf(n) - first);
  UnitResult result;
  TokenRunner runner;
  const Stride stride = StrideFor(count, share, unit * 8 + static_cast<std::uint64_t>(n));
  for (std::uint64_t i = stride.first; i < count; i += stride.step) {
    const std::uint64_t value = console::kPowersOfTen[static_cast<std::size_t>(n - 1)] + first + i;
    char digits[kMaxSignificant];
    WriteDecimal(value, n, digits);
    runner.RunAll(digits, n, value, result);
  }
  return result;
}

// Long tokens: 8 to 19 significant digits, for each length kLongSamples
// strings in units of kLongPerUnit; each string runs every lead, trail,
// point and form, so that each of those strata gets the same samples.
constexpr std::int32_t kLongMin = 8;
constexpr std::uint64_t kLongPerUnit = 100;
constexpr std::uint64_t kLongUnitsPerLength = 50;

UnitResult RunLong(std::uint64_t unit, double share) {
  const auto n = static_cast<std::int32_t>(kLongMin + unit / kLongUnitsPerLength);
  UnitResult result;
  TokenRunner runner;
  const Stride stride = StrideFor(kLongPerUnit, share, unit);
  for (std::uint64_t i = stride.first; i < kLongPerUnit; i += stride.step) {
    UnitRandom random(unit * kLongPerUnit + i);
    char digits[kMaxSignificant];
    for (std::int32_t k = 0; k < n; ++k) digits[k] = static_cast<char>('0' + random.Below(10));
    switch (random.Below(8)) {
      case 0:  // all nines: the carries, and past 2^64 from 20 digits on
        std::memset(digits, '9', static_cast<std::size_t>(n));
        break;
      case 1: {  // around 2^64 - 1, whose first 19 digits are these
        std::memcpy(digits, "1844674407370955161", static_cast<std::size_t>(n));
        digits[n - 1] = static_cast<char>('0' + random.Below(10));
        break;
      }
      case 2:  // few digits set: a power of ten and a last digit
        std::memset(digits + 1, '0', static_cast<std::size_t>(n - 2));
        break;
      default:
        break;
    }
    if (digits[0] == '0') digits[0] = static_cast<char>('1' + random.Below(9));
    runner.RunAll(digits, n, random.Next(), result);
  }
  return result;
}

}  // namespace

const Sweep& ShortTokensSweep() {
  static const Sweep sweep{"short", "every token of 1 to 7 significant digits", ShortUnits(),
                           &RunShort};
  return sweep;
}

const Sweep& LongTokensSweep() {
  static const Sweep sweep{"long", "tokens of 8 to 19 significant digits, stratified",
                           kLongUnitsPerLength * (kMaxSignificant - kLongMin + 1), &RunLong};
  return sweep;
}

}  // namespace repair::exhaustive

// The mean of two doubles in one step (FpuMeanOfDoubles) against the unit's
// general steps: widen both, add, halve (the product by 1/2), store; the
// same bits, flags and fault. Strata: the first operand's biased exponent
// (0 to 2047, so zeros, subnormals, infinities and NaNs too), the second's
// from 130 below to 130 above it (every pair within 2, and alignments that
// shift the smaller past the sticky bit), and the four sign pairs.
#include <cstdint>
#include <string>

#include "exhaustive/sweep.h"
#include "x87/fpu.h"
#include "x87/fpu_fused.h"
#include "x87/fpu_state.h"

namespace repair::exhaustive {
namespace {

using x87::Extended;

constexpr std::int32_t kExponents = 2048;
constexpr std::int32_t kMaxDistance = 130;
constexpr std::uint64_t kSamples = 512;
constexpr std::uint64_t kFractionMask = (std::uint64_t{1} << 52) - 1;

// A fraction field for a biased exponent: random, few bits, all ones or
// nearly; at exponent 0 zero now and then (a zero, else a subnormal), at
// 2047 zero now and then (an infinity, else a NaN, quiet or signalling).
std::uint64_t Operand(UnitRandom& random, std::int32_t exponent, bool negative) {
  std::uint64_t fraction = random.Next() & kFractionMask;
  switch (random.Below(8)) {
    case 0:
      fraction = random.Below(8);
      break;
    case 1:
      fraction = std::uint64_t{1} << random.Below(52);
      break;
    case 2:
      fraction = kFractionMask - random.Below(8);
      break;
    case 3:  // a run of ones below a zero: carries in the sum
      fraction = (kFractionMask >> random.Below(52)) ^ (std::uint64_t{1} << random.Below(52));
      break;
    default:
      break;
  }
  if ((exponent == 0 || exponent == kExponents - 1) && random.Below(4) == 0) fraction = 0;
  return (std::uint64_t{negative} << 63) | (static_cast<std::uint64_t>(exponent) << 52) | fraction;
}

// The smaller operand's fraction, `distance` binary places below the
// larger, made to put the sum's 64-bit significand on the edge of a double's
// rounding: a zero then ten ones (or a one then ten zeros, which a
// difference turns into that) in its last eleven bits and the bit below them
// set; or all twelve clear, so that only the sticky bits below make the sum
// inexact. A random rest under them. Places outside the smaller operand's 53
// are left as they were.
std::uint64_t AtTheDoubleRoundingEdge(UnitRandom& random, std::int32_t distance,
                                      std::uint64_t fraction) {
  std::uint64_t significand = (std::uint64_t{1} << 52) | fraction;
  const std::uint64_t kind = random.Below(3);
  // Place p below the larger one's leading bit is the smaller one's bit 52 - (p - distance).
  for (std::int32_t p = 53; p <= 64; ++p) {
    const std::int32_t bit = 52 - (p - distance);
    if (bit < 0 || bit > 52) continue;
    const bool set = kind != 2 && (p == 64 || ((p == 53) != (kind == 0)));
    const std::uint64_t mask = std::uint64_t{1} << bit;
    significand = set ? significand | mask : significand & ~mask;
  }
  return significand & kFractionMask;
}

UnitResult Run(std::uint64_t unit, double share) {
  const auto a_exponent = static_cast<std::int32_t>(unit);
  UnitResult result;
  x87::FpuState& fpu = x87::CurrentFpu();
  constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
  const Stride stride = StrideFor(kSamples, share, unit);
  for (std::int32_t distance = -kMaxDistance; distance <= kMaxDistance; ++distance) {
    const std::int32_t b_exponent = a_exponent + distance;
    if (b_exponent < 0 || b_exponent >= kExponents) continue;
    for (std::uint32_t signs = 0; signs < 4; ++signs) {
      const std::uint64_t stratum =
          ((unit * (2 * kMaxDistance + 1) + static_cast<std::uint64_t>(distance + kMaxDistance)) *
               4 +
           signs) *
          kSamples;
      for (std::uint64_t i = stride.first; i < kSamples; i += stride.step) {
        // Each sample from its own number, so that a share draws the same ones.
        UnitRandom random(stratum + i);
        std::uint64_t a = Operand(random, a_exponent, (signs & 1) != 0);
        std::uint64_t b = Operand(random, b_exponent, (signs & 2) != 0);
        // One sample in four on the edge of the double rounding, from 11
        // places apart on, where the exact sum passes 64 bits.
        if (random.Below(4) == 0 && (distance <= -11 || distance >= 11)) {
          std::uint64_t& smaller = distance < 0 ? b : a;
          smaller = (smaller & ~kFractionMask) |
                    AtTheDoubleRoundingEdge(random, distance < 0 ? -distance : distance,
                                            smaller & kFractionMask);
        }
        ++result.cases;
        // The program's word, and all masked for one case in four; the
        // precision flag raised before or not.
        const std::uint16_t control = i % 4 == 0 ? kAllMasked : kProgramControlWord;
        const std::uint16_t before = (i / 4) % 2 == 0 ? 0 : x87::kExPrecision;
        fpu.control = control;

        Effect want;
        std::uint64_t want_bits = 0;
        fpu.status = before;
        try {
          const Extended x = x87::FpuFromDoubleGeneral(fpu, a);
          const Extended y = x87::FpuFromDoubleGeneral(fpu, b);
          want_bits = x87::FpuToDoubleGeneral(
              fpu, x87::FpuMultiplyGeneral(fpu, x87::FpuAddGeneral(fpu, x, y), kOneHalf));
        } catch (const FaultCaught& fault) {
          want.fault = fault.condition;
        }
        want.status = fpu.status;

        Effect got;
        std::uint64_t bits = 0;
        fpu.status = before;
        try {
          bits = x87::FpuMeanOfDoubles(fpu, a, b);
        } catch (const FaultCaught& fault) {
          got.fault = fault.condition;
        }
        got.status = fpu.status;
        // The operands the one step works on itself.
        if (a_exponent != 0 && a_exponent != kExponents - 1 && b_exponent != 0 &&
            b_exponent != kExponents - 1)
          ++result.taken;
        if (got.fault != want.fault || got.status != want.status ||
            (want.fault == 0 && bits != want_bits)) {
          result.Differs("mean of " + Hex(a) + " and " + Hex(b) + ", control " +
                         std::to_string(control) + ", flags before " + std::to_string(before) +
                         ": one step " + Hex(bits) + " flags " + std::to_string(got.status) +
                         " fault " + std::to_string(got.fault) + "; general steps " +
                         Hex(want_bits) + " flags " + std::to_string(want.status) + " fault " +
                         std::to_string(want.fault));
        }
      }
    }
  }
  return result;
}

}  // namespace

const Sweep& MeansSweep() {
  static const Sweep sweep{"means", "means of double pairs, stratified", kExponents, &Run};
  return sweep;
}

}  // namespace repair::exhaustive

// Integers: rounding to an integral value and exact conversions.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87 {

namespace fpu_detail {

Result RoundToIntegerResult(Extended a) {
  if (HasFractionBits(a)) [[likely]]
    return RoundFractionBits(a);
  const std::int32_t exponent = a.exponent() - kBias;
  // 2^63 and above: no fraction bits left.
  if (IsNormal(a) && exponent >= 63) return {a, 0};
  if (IsUnsupported(a)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a)) {
    return {Extended{a.significand | kQuietBit, a.sign_exponent},
            IsSignalingNaN(a) ? kExInvalid : std::uint16_t{0}};
  }
  if (IsInfinity(a) || IsZero(a)) return {a, 0};
  const std::uint16_t flags =
      static_cast<std::uint16_t>((IsDenormal(a) ? kExDenormal : 0) | kExPrecision);
  // Below one: a zero of the same sign, or one from above one half (exactly
  // one half goes to the even 0).
  if (IsNormal(a) && exponent == -1 && a.significand != Extended::kIntegerBit) {
    return {Extended::Make(a.sign(), Extended::kBias, Extended::kIntegerBit), flags};
  }
  return {Extended::Make(a.sign(), 0, 0), flags};
}

}  // namespace fpu_detail

Extended FpuFromInt32(std::int32_t value) {
  // The magnitude of -2^31 still fits 64 bits.
  const std::uint64_t magnitude = value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value)
                                            : static_cast<std::uint64_t>(value);
  Extended result = FpuFromUint64(magnitude);
  if (value < 0) result = FpuNegate(result);
  return result;
}

}  // namespace repair::x87

// Division.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {
namespace {

// Divides two extended values, giving bits and flags together. DivideResult takes two normal
// operands straight to DivideNormal; the rest come here, where each test relies on the earlier
// ones having returned.
[[gnu::noinline]] Result DivideSpecial(Extended a, Extended b) {
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool sign = a.sign() != b.sign();
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  const Extended infinity = Extended::Make(sign, 0x7FFF, Extended::kIntegerBit);
  const Extended zero = Extended::Make(sign, 0, 0);
  // Ahead of the zero test, so that infinity / 0 gives an infinity without zero-divide.
  if (IsInfinity(a)) {
    if (IsInfinity(b)) return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    return {infinity, flags};
  }
  if (IsInfinity(b)) return {zero, flags};
  if (IsZero(b)) {
    if (IsZero(a)) return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    // Zero-divide is the only condition: a denormal dividend is not reported.
    return {infinity, kExZeroDivide};
  }
  if (IsZero(a)) return {zero, flags};
  // Unpacked first because WideDivision must divide by the normalized significand, top bit set,
  // which a denormal's stored one may lack.
  const Unpacked divisor = UnpackFinite(b);
  return DivideFiniteWith(sign, UnpackFinite(a), divisor, flags, WideDivision(divisor.significand));
}

}  // namespace

Result DivideResult(Extended a, Extended b) {
  if (AreNormal(a, b)) [[likely]]
    return DivideNormal(a, b, WideDivision(b.significand));
  return DivideSpecial(a, b);
}

}  // namespace repair::x87::fpu_detail

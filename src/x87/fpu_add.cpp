// Addition and subtraction.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {
namespace {

// Adds or subtracts two extended values, giving bits and flags together. Both entry points go
// through Add, which sends two normal operands to AddNormal and the rest here. Unsupported
// encodings and NaNs leave first, then infinities, then zeros, so that AddFinite gets only finite
// non-zero operands.
[[gnu::noinline]] Result AddSpecial(Extended a, Extended b, bool negate_b) {
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  // Only after the NaN exit, so that a NaN operand reaches PropagateNaN with its own sign; from
  // here on a subtraction is an addition.
  if (negate_b) b = FpuNegate(b);
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  if (IsInfinity(a)) {
    if (IsInfinity(b) && a.sign() != b.sign())
      return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    return {a, flags};
  }
  if (IsInfinity(b)) return {b, flags};
  if (IsZero(b)) {
    // Same-signed zeros keep their sign; opposite ones give +0.
    if (IsZero(a)) return {Extended::Make(a.sign() && b.sign(), 0, 0), flags};
    const Unpacked ua = UnpackFinite(a);
    return RoundPackExtended({a.sign(), ua.exponent, ua.significand, 0}, flags);
  }
  if (IsZero(a)) {
    const Unpacked ub = UnpackFinite(b);
    return RoundPackExtended({b.sign(), ub.exponent, ub.significand, 0}, flags);
  }
  return AddFinite(a.sign(), UnpackFinite(a), b.sign(), UnpackFinite(b), flags);
}

inline Result Add(Extended a, Extended b, bool negate_b) {
  if (AreNormal(a, b)) [[likely]]
    return AddNormal(a, b, negate_b);
  return AddSpecial(a, b, negate_b);
}

}  // namespace

Result AddResult(Extended a, Extended b) {
  return Add(a, b, false);
}
Result SubtractResult(Extended a, Extended b) {
  return Add(a, b, true);
}

}  // namespace repair::x87::fpu_detail

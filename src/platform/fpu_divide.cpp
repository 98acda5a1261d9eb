// Division.
#include "platform/fpu.h"
#include "platform/fpu_internal.h"

namespace repair::platform {
namespace fpu_detail {
namespace {

// Takes the pairs that are not two normal operands. The order of the tests decides the result:
// NaNs leave before infinities and zeros are looked at, and infinity / infinity and 0 / 0 are
// sorted out as invalid inside the branch that found the first of the two.
[[gnu::noinline]] Result DivideSpecial(Extended a, Extended b) {
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool sign = a.sign() != b.sign();
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  const Extended infinity = Extended::Make(sign, 0x7FFF, Extended::kIntegerBit);
  const Extended zero = Extended::Make(sign, 0, 0);
  if (IsInfinity(a)) {
    if (IsInfinity(b)) return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    // Infinity / 0 ends here too, so it gives a signed infinity without the zero-divide flag.
    return {infinity, flags};
  }
  if (IsInfinity(b)) return {zero, flags};
  if (IsZero(b)) {
    if (IsZero(a)) return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    // Zero-divide is the only condition: a denormal dividend is not reported.
    return {infinity, kExZeroDivide};
  }
  if (IsZero(a)) return {zero, flags};
  // Both operands are finite and non-zero by now, so the divisor cannot be zero.
  return DivideFinite(sign, UnpackFinite(a), UnpackFinite(b), flags);
}

}  // namespace
}  // namespace fpu_detail

Extended FpuDivide(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  const Result r = IsNormal(a) && IsNormal(b)
                       ? DivideFinite(a.sign() != b.sign(), {a.exponent(), a.significand},
                                      {b.exponent(), b.significand}, 0)
                       : DivideSpecial(a, b);
  Check(state, r.flags, REPAIR_FPU_CALLER());
  return r.value();
}

}  // namespace repair::platform

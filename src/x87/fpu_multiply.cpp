// Multiplication.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {
namespace {

[[gnu::noinline]] Result MultiplySpecial(Extended a, Extended b) {
  // Tested ahead of NaNs, so an unsupported operand beside a NaN yields the default NaN and not
  // that NaN's payload.
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool sign = a.sign() != b.sign();
  // Computed after the NaN return, so a denormal beside a NaN adds no flag; infinity times a
  // denormal does carry it.
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  if (IsInfinity(a) || IsInfinity(b)) {
    if (IsZero(a) || IsZero(b))
      return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    return {Extended::Make(sign, 0x7FFF, Extended::kIntegerBit), flags};
  }
  if (IsZero(a) || IsZero(b)) return {Extended::Make(sign, 0, 0), flags};
  // Both operands are finite and nonzero here.
  return MultiplyFinite(sign, UnpackFinite(a), UnpackFinite(b), flags);
}

}  // namespace

Result MultiplyResult(Extended a, Extended b) {
  if (AreNormal(a, b)) [[likely]]
    return MultiplyNormal(a, b);
  return MultiplySpecial(a, b);
}

}  // namespace repair::x87::fpu_detail

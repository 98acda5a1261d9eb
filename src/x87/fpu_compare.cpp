// Ordered comparison.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {
namespace {

// Orders magnitudes of supported non-NaN encodings: exponent 0 is valued as
// exponent 1, so a pseudo-denormal equals the normal of the same value.
constexpr Uint128 MagnitudeKey(Extended a) {
  const std::uint64_t exponent = a.exponent() == 0 ? 1 : a.exponent();
  return Uint128(exponent, a.significand);
}

}  // namespace

CompareResult CompareOrder(Extended a, Extended b) {
  std::uint16_t flags = 0;
  if (!IsNormal(a) || !IsNormal(b)) [[unlikely]] {
    if (IsUnsupported(a) || IsUnsupported(b) || IsNaN(a) || IsNaN(b)) {
      return {FpuOrder::kUnordered, kExInvalid};
    }
    if (IsDenormal(a) || IsDenormal(b)) flags = kExDenormal;
    // Zeros are equal whatever their signs.
    if (IsZero(a) && IsZero(b)) return {FpuOrder::kEqual, flags};
  }
  if (a.sign() != b.sign()) return {a.sign() ? FpuOrder::kLess : FpuOrder::kGreater, flags};
  const Uint128 key_a = MagnitudeKey(a);
  const Uint128 key_b = MagnitudeKey(b);
  if (key_a == key_b) return {FpuOrder::kEqual, flags};
  return {(key_a < key_b) != a.sign() ? FpuOrder::kLess : FpuOrder::kGreater, flags};
}

}  // namespace repair::x87::fpu_detail

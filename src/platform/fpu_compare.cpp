// Ordered comparison.
#include "platform/fpu.h"
#include "platform/fpu_internal.h"

namespace repair::platform {
namespace fpu_detail {
namespace {

// Orders magnitudes of supported non-NaN encodings: exponent 0 is valued as
// exponent 1, so a pseudo-denormal equals the normal of the same value.
constexpr Uint128 MagnitudeKey(Extended a) {
  const std::uint64_t exponent = a.exponent() == 0 ? 1 : a.exponent();
  return (static_cast<Uint128>(exponent) << 64) | a.significand;
}

}  // namespace
}  // namespace fpu_detail

FpuOrder FpuCompare(FpuState& state, Extended a, Extended b) {
  using namespace fpu_detail;
  if (!IsNormal(a) || !IsNormal(b)) [[unlikely]] {
    if (IsUnsupported(a) || IsUnsupported(b) || IsNaN(a) || IsNaN(b)) {
      Check(state, kExInvalid, REPAIR_FPU_CALLER());
      return FpuOrder::kUnordered;
    }
    if (IsDenormal(a) || IsDenormal(b)) Check(state, kExDenormal, REPAIR_FPU_CALLER());
    // Zeros are equal whatever their signs.
    if (IsZero(a) && IsZero(b)) return FpuOrder::kEqual;
  }
  if (a.sign() != b.sign()) return a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
  const Uint128 key_a = MagnitudeKey(a);
  const Uint128 key_b = MagnitudeKey(b);
  if (key_a == key_b) return FpuOrder::kEqual;
  return (key_a < key_b) != a.sign() ? FpuOrder::kLess : FpuOrder::kGreater;
}

}  // namespace repair::platform

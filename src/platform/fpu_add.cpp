// Addition and subtraction.
#include "platform/fpu.h"
#include "platform/fpu_internal.h"

namespace repair::platform {
namespace fpu_detail {
namespace {

constexpr int CountLeadingZeros(Uint128 value) {
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// Both operands finite and non-zero, significands normalized.
inline Result AddFinite(bool sign_a, Unpacked a, bool sign_b, Unpacked b, std::uint16_t flags) {
  if (a.exponent < b.exponent || (a.exponent == b.exponent && a.significand < b.significand)) {
    const Unpacked t = a;
    a = b;
    b = t;
    const bool s = sign_a;
    sign_a = sign_b;
    sign_b = s;
  }
  // Bit 126 holds the integer bit: one bit of headroom for the carry, 63 below
  // for the rounding bits.
  const Uint128 big = static_cast<Uint128>(a.significand) << 63;
  Uint128 small = static_cast<Uint128>(b.significand) << 63;
  const std::int32_t distance = a.exponent - b.exponent;
  if (distance >= 127) {
    // Far below the rounding bits: only its presence matters.
    small = 1;
  } else if (distance > 0) {
    const auto d = static_cast<unsigned>(distance);
    small = (small >> d) | ((small << (128U - d)) != 0 ? 1U : 0U);
  }
  // The lowest bit of `big` is 0, so a jammed bit keeps the sum off every
  // rounding boundary, for subtraction as well.
  Uint128 sum = sign_a == sign_b ? big + small : big - small;
  // x - x: +0 under round to nearest.
  if (sum == 0) return {Extended{}, flags};
  const int shift = CountLeadingZeros(sum);
  sum <<= static_cast<unsigned>(shift);
  return RoundPackExtended(sign_a, a.exponent + 1 - shift, static_cast<std::uint64_t>(sum >> 64),
                           static_cast<std::uint64_t>(sum), flags);
}

Result AddSpecial(Extended a, Extended b, bool negate_b) {
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  if (negate_b) b = FpuNegate(b);
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  if (IsInfinity(a)) {
    if (IsInfinity(b) && a.sign() != b.sign()) return {kDefaultNaN, static_cast<std::uint16_t>(flags | kExInvalid)};
    return {a, flags};
  }
  if (IsInfinity(b)) return {b, flags};
  if (IsZero(b)) {
    // Same-signed zeros keep their sign; opposite ones give +0.
    if (IsZero(a)) return {Extended::Make(a.sign() && b.sign(), 0, 0), flags};
    const Unpacked ua = UnpackFinite(a);
    return RoundPackExtended(a.sign(), ua.exponent, ua.significand, 0, flags);
  }
  if (IsZero(a)) {
    const Unpacked ub = UnpackFinite(b);
    return RoundPackExtended(b.sign(), ub.exponent, ub.significand, 0, flags);
  }
  return AddFinite(a.sign(), UnpackFinite(a), b.sign(), UnpackFinite(b), flags);
}

inline Result Add(Extended a, Extended b, bool negate_b) {
  if (IsNormal(a) && IsNormal(b)) [[likely]] {
    return AddFinite(a.sign(), {a.exponent(), a.significand}, b.sign() != negate_b,
                     {b.exponent(), b.significand}, 0);
  }
  return AddSpecial(a, b, negate_b);
}

}  // namespace
}  // namespace fpu_detail

Extended FpuAdd(FpuState& state, Extended a, Extended b) {
  const fpu_detail::Result r = fpu_detail::Add(a, b, false);
  fpu_detail::Check(state, r.flags, REPAIR_FPU_CALLER());
  return r.value;
}

Extended FpuSubtract(FpuState& state, Extended a, Extended b) {
  const fpu_detail::Result r = fpu_detail::Add(a, b, true);
  fpu_detail::Check(state, r.flags, REPAIR_FPU_CALLER());
  return r.value;
}

}  // namespace repair::platform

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
  // The larger magnitude first. Selections rather than branches: for varied
  // operands the order is a coin toss the predictor cannot learn.
  // Exponents of normalized subnormals go down to -62: the offset keeps the key unsigned.
  const Uint128 key_a = (static_cast<Uint128>(static_cast<std::uint32_t>(a.exponent + 64)) << 64) | a.significand;
  const Uint128 key_b = (static_cast<Uint128>(static_cast<std::uint32_t>(b.exponent + 64)) << 64) | b.significand;
  const std::uint64_t swap = std::uint64_t{0} - static_cast<std::uint64_t>(key_a < key_b);
  // Exchanged through masks: compilers turn a select of this size into a branch.
  const std::uint64_t sig_mask = (a.significand ^ b.significand) & swap;
  const auto exponent_mask = static_cast<std::uint32_t>(static_cast<std::uint32_t>(a.exponent ^ b.exponent) & swap);
  const Unpacked big_operand{static_cast<std::int32_t>(static_cast<std::uint32_t>(a.exponent) ^ exponent_mask),
                             a.significand ^ sig_mask};
  const Unpacked small_operand{static_cast<std::int32_t>(static_cast<std::uint32_t>(b.exponent) ^ exponent_mask),
                               b.significand ^ sig_mask};
  const bool sign = sign_a != ((sign_a != sign_b) && swap != 0);
  // Bit 126 holds the integer bit: one bit of headroom for the carry, 63 below
  // for the rounding bits.
  const Uint128 big = static_cast<Uint128>(big_operand.significand) << 63;
  const std::int32_t distance = big_operand.exponent - small_operand.exponent;
  Uint128 small;
  if (distance < 64) [[likely]] {
    // Nothing is shifted out; the mask only tells the compiler the range.
    small = static_cast<Uint128>(small_operand.significand) << (static_cast<unsigned>(63 - distance) & 63U);
  } else if (distance < 127) {
    const auto d = static_cast<unsigned>(distance - 63);
    small = static_cast<Uint128>(small_operand.significand >> d) |
            ((small_operand.significand << (64U - d)) != 0 ? 1U : 0U);
  } else {
    // Far below the rounding bits: only its presence matters.
    small = 1;
  }
  // The lowest bit of `big` is 0, so a jammed bit keeps the result off every
  // rounding boundary, for subtraction as well.
  // Both are formed and one is kept through a mask: the signs of varied
  // operands are a coin toss, and a branch on them would miss half the time.
  const Uint128 subtract = Uint128{0} - static_cast<Uint128>(sign_a != sign_b);
  const Uint128 total = big + small;
  const Uint128 difference = big - small;
  Uint128 sum = total ^ ((total ^ difference) & subtract);
  // x - x: +0 under round to nearest.
  if (sum == 0) [[unlikely]] return {Extended{}, flags};
  const int shift = CountLeadingZeros(sum);
  sum <<= static_cast<unsigned>(shift);
  return RoundPackExtended(sign, big_operand.exponent + 1 - shift, static_cast<std::uint64_t>(sum >> 64),
                           static_cast<std::uint64_t>(sum), flags);
}

[[gnu::noinline]] Result AddSpecial(Extended a, Extended b, bool negate_b) {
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
  return r.value();
}

Extended FpuSubtract(FpuState& state, Extended a, Extended b) {
  const fpu_detail::Result r = fpu_detail::Add(a, b, true);
  fpu_detail::Check(state, r.flags, REPAIR_FPU_CALLER());
  return r.value();
}

}  // namespace repair::platform

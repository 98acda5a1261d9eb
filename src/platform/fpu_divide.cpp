// Division.
#include "platform/fpu.h"
#include "platform/fpu_internal.h"

namespace repair::platform {
namespace fpu_detail {
namespace {

// high:low divided by divisor, for high < divisor so that the quotient fits 64
// bits. The x86-64 instruction does exactly this; elsewhere the compiler's
// 128-bit division gives the same quotient and remainder.
inline std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient;
  __asm__("divq %[divisor]"
          : "=a"(quotient), "=d"(remainder)
          : [divisor] "rm"(divisor), "a"(low), "d"(high)
          : "cc");
  return quotient;
#else
  const Uint128 numerator = (static_cast<Uint128>(high) << 64) | low;
  const auto quotient = static_cast<std::uint64_t>(numerator / divisor);
  remainder = low - quotient * divisor;
  return quotient;
#endif
}

inline Result DivideFinite(bool sign, Unpacked a, Unpacked b, std::uint16_t flags) {
  // The numerator is placed so that the quotient has exactly 64 bits and fits
  // one 128-by-64 division; the remainder gives the rounding bits.
  std::int32_t exponent = a.exponent - b.exponent + kBias;
  std::uint64_t high = a.significand;
  std::uint64_t low = 0;
  if (a.significand >= b.significand) {
    // a * 2^63: the high half is a / 2, below the divisor's 2^63 and more.
    high = a.significand >> 1;
    low = a.significand << 63;
  } else {
    --exponent;
  }
  std::uint64_t remainder = 0;
  const std::uint64_t quotient = DivideWide(high, low, b.significand, remainder);
  std::uint64_t extra = 0;
  if (remainder != 0) {
    // Compare the remainder with half the divisor without overflowing.
    const std::uint64_t rest = b.significand - remainder;
    extra = remainder > rest ? kHalf | 1U : remainder == rest ? kHalf : 1U;
  }
  return RoundPackExtended(sign, exponent, quotient, extra, flags);
}

[[gnu::noinline]] Result DivideSpecial(Extended a, Extended b) {
  if (IsUnsupported(a) || IsUnsupported(b)) return {kDefaultNaN, kExInvalid};
  if (IsNaN(a) || IsNaN(b)) return PropagateNaN(a, b);
  const bool sign = a.sign() != b.sign();
  const std::uint16_t flags = (IsDenormal(a) || IsDenormal(b)) ? kExDenormal : 0;
  const Extended infinity = Extended::Make(sign, 0x7FFF, Extended::kIntegerBit);
  const Extended zero = Extended::Make(sign, 0, 0);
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

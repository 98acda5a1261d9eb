// Widening a double and storing to a double.
#include "x87/fpu.h"
#include "x87/fpu_internal.h"

namespace repair::x87 {
namespace {

constexpr std::uint64_t kDoubleSign = std::uint64_t{1} << 63;
constexpr std::uint64_t kDoubleFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kDoubleQuiet = std::uint64_t{1} << 51;
constexpr std::uint64_t kDoubleInfinity = std::uint64_t{0x7FF} << 52;
// 16383 - 1023: from the double bias to the extended bias.
constexpr int kBiasDifference = Extended::kBias - 1023;

}  // namespace

namespace fpu_detail {

Result FromDoubleResult(std::uint64_t double_bits) {
  Extended normal;
  if (FpuFromNormalDouble(double_bits, normal)) [[likely]]
    return {normal, 0};
  const bool sign = (double_bits & kDoubleSign) != 0;
  const auto exponent = static_cast<std::uint32_t>((double_bits >> 52) & 0x7FFU);
  const std::uint64_t fraction = double_bits & kDoubleFraction;
  if (exponent == 0) {
    if (fraction == 0) return {Extended::Make(sign, 0, 0), 0};
    // A subnormal double becomes a normal extended value: exact, but the
    // load reports a denormal operand.
    const int shift = std::countl_zero(fraction);
    return {Extended::Make(sign, static_cast<std::uint16_t>(kBiasDifference + 12 - shift),
                           fraction << shift),
            kExDenormal};
  }
  if (fraction == 0) return {Extended::Make(sign, 0x7FFF, Extended::kIntegerBit), 0};
  // A signalling NaN is quieted on the way in.
  return {Extended::Make(sign, 0x7FFF, Extended::kIntegerBit | kQuietBit | (fraction << 11)),
          (fraction & kDoubleQuiet) == 0 ? kExInvalid : std::uint16_t{0}};
}

DoubleResult ToDoubleResult(Extended a) {
  const std::uint64_t sign = a.sign() ? kDoubleSign : 0;
  DoubleResult r{0, 0};
  if (IsNormal(a)) [[likely]] {
    r = RoundPackDouble(a.sign(), a.exponent(), a.significand, 0);
  } else if (IsUnsupported(a)) {
    r = {kDefaultNaNDouble, kExInvalid};
  } else if (IsNaN(a)) {
    // Quiet, with the significand's top fraction bits.
    r = {sign | kDoubleInfinity | kDoubleQuiet | ((a.significand >> 11) & kDoubleFraction),
         IsSignalingNaN(a) ? kExInvalid : std::uint16_t{0}};
  } else if (IsInfinity(a)) {
    r = {sign | kDoubleInfinity, 0};
  } else if (IsZero(a)) {
    r = {sign, 0};
  } else {
    const Unpacked u = UnpackFinite(a);
    // The store does not report a denormal operand; it just underflows.
    r = RoundPackDouble(a.sign(), u.exponent, u.significand, 0);
  }
  return r;
}

}  // namespace fpu_detail
}  // namespace repair::x87

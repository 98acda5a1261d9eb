// The single round-and-pack step: every operation forms its exact result and
// ends here, for the extended format or for a store to double.
#include "x87/fpu_internal.h"

namespace repair::x87::fpu_detail {
namespace {

// The unit decides tininess after rounding: a value that rounds up to the
// smallest normal at unbounded exponent range is not tiny.
constexpr bool kTininessBeforeRounding = false;

struct Rounded {
  std::uint64_t sig;
  std::int32_t exponent;
  std::uint16_t flags;
};

constexpr bool RoundsUp(std::uint64_t sig, std::uint64_t extra) {
  return RoundingIncrement(sig, extra) != 0;
}

// sig holds kPrecision bits with the top one set; exponent is biased for the
// target format whose all-ones exponent is kMaxExponent.
template <int kPrecision, std::int32_t kMaxExponent>
inline Rounded RoundCore(std::int32_t exponent, std::uint64_t sig, std::uint64_t extra,
                         std::uint16_t flags) {
  constexpr std::uint64_t kTop = std::uint64_t{1} << (kPrecision - 1);
  constexpr std::uint64_t kMask = kPrecision == 64 ? ~std::uint64_t{0} : (kTop << 1) - 1;
  constexpr auto kOverflowFlags = static_cast<std::uint16_t>(kExOverflow | kExPrecision);
  if (static_cast<std::uint32_t>(exponent - 1) < static_cast<std::uint32_t>(kMaxExponent - 1))
      [[likely]] {
    if (extra == 0) return {sig, exponent, flags};
    flags = static_cast<std::uint16_t>(flags | kExPrecision);
    if (RoundsUp(sig, extra)) {
      sig = (sig + 1) & kMask;
      if (sig == 0) {
        // Carry out of the significand: the next binade.
        sig = kTop;
        if (++exponent == kMaxExponent)
          return {kTop, kMaxExponent, static_cast<std::uint16_t>(flags | kOverflowFlags)};
      }
    }
    return {sig, exponent, flags};
  }
  if (exponent >= kMaxExponent) {
    return {kTop, kMaxExponent, static_cast<std::uint16_t>(flags | kOverflowFlags)};
  }
  // Below the normal range: denormalize, then round once.
  const bool tiny = kTininessBeforeRounding || exponent < 0 || sig != kMask || extra < kHalf;
  ShiftRightJam(sig, extra, 1 - exponent);
  if (extra != 0) {
    flags = static_cast<std::uint16_t>(flags | kExPrecision | (tiny ? kExUnderflow : 0));
    if (RoundsUp(sig, extra)) ++sig;
  } else if (tiny) {
    flags = static_cast<std::uint16_t>(flags | kTinyExact);
  }
  // Rounding up may have reached the smallest normal.
  return {sig, (sig & kTop) != 0 ? 1 : 0, flags};
}

}  // namespace

Result RoundPackExtendedRare(const Exact& exact, std::uint16_t flags) {
  const Rounded r = RoundCore<64, 0x7FFF>(exact.exponent, exact.sig, exact.extra, flags);
  return {Extended::Make(exact.sign, static_cast<std::uint16_t>(r.exponent), r.sig), r.flags};
}

DoubleResult RoundPackDoubleRare(bool sign, std::int32_t exponent, std::uint64_t sig,
                                 std::uint16_t flags) {
  const Rounded r = RoundCore<53, 0x7FF>(exponent - (kBias - 1023), sig >> 11, sig << 53, flags);
  const std::uint64_t bits = (sign ? std::uint64_t{1} << 63 : 0) |
                             (static_cast<std::uint64_t>(r.exponent) << 52) |
                             (r.sig & ((std::uint64_t{1} << 52) - 1));
  return {bits, r.flags};
}

}  // namespace repair::x87::fpu_detail

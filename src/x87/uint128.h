// Unsigned 128-bit arithmetic for the emulated unit, on every target.
//
// Two forms with one interface: PortableUint128 keeps two 64-bit halves and
// needs nothing beyond standard C++; NativeUint128, where the compiler has a
// 128-bit integer type, wraps that type so that the generated code is the
// compiler's own. Uint128 is the native form where it exists, else the
// portable one; the CMake option REPAIR_PORTABLE_UINT128, which defines the
// macro for every file of the build, picks the portable form everywhere, to
// exercise it on a 64-bit host (the portable preset). Both forms are always
// declared where they can be, so that tests can set one against the other.
//
// Arithmetic wraps modulo 2^128. Shift counts must lie in 0..127.
#pragma once

#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <type_traits>

namespace repair::x87 {
namespace uint128_detail {

// A 64-bit word's 32-bit halves, and the full product of two of them: typed
// as 32-bit values so that a 32-bit target multiplies them in one
// instruction rather than as 64-bit numbers.
constexpr std::uint32_t Low32(std::uint64_t value) {
#if defined(__i386__)
  const auto words = std::bit_cast<std::array<std::uint32_t, 2>>(value);
  return words[std::endian::native == std::endian::little ? 0 : 1];
#else
  return static_cast<std::uint32_t>(value);
#endif
}
constexpr std::uint32_t High32(std::uint64_t value) {
  return static_cast<std::uint32_t>(value >> 32);
}
constexpr std::uint64_t Wide32(std::uint32_t a, std::uint32_t b) {
  return std::uint64_t{a} * b;
}

class PortableUint128 {
 public:
  constexpr PortableUint128() = default;
  constexpr PortableUint128(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}
  constexpr explicit PortableUint128(std::uint64_t low) : low_(low) {}

  constexpr std::uint64_t High() const { return high_; }
  constexpr std::uint64_t Low() const { return low_; }
  constexpr bool IsZero() const { return (high_ | low_) == 0; }

  // The full product of two 64-bit factors plus a 64-bit addend, which
  // cannot pass 2^128, from four 32-by-32-bit products (one multiply
  // instruction each on a 32-bit target). Each partial sum is such a product
  // plus at most two 32-bit words, which cannot pass 2^64, so every carry is
  // a high word taken as it is, and the addend costs no carry of its own.
  static constexpr PortableUint128 ProductPlus(std::uint64_t a, std::uint64_t b,
                                               std::uint64_t addend) {
    const std::uint64_t p00 = Wide32(Low32(a), Low32(b)) + Low32(addend);
    const std::uint64_t cross = Wide32(High32(a), Low32(b)) + High32(p00);
    const std::uint64_t middle = Wide32(Low32(a), High32(b)) + Low32(cross) + High32(addend);
    return {Wide32(High32(a), High32(b)) + High32(cross) + High32(middle),
            (middle << 32) | Low32(p00)};
  }
  static constexpr PortableUint128 Product(std::uint64_t a, std::uint64_t b) {
    return ProductPlus(a, b, 0);
  }
  // The same for a factor below 2^32: two such products.
  static constexpr PortableUint128 ProductBy32(std::uint64_t a, std::uint32_t b) {
    const std::uint64_t low = Wide32(Low32(a), b);
    const std::uint64_t high = Wide32(High32(a), b) + High32(low);
    return {High32(high), (high << 32) | Low32(low)};
  }

  friend constexpr PortableUint128 operator+(PortableUint128 a, PortableUint128 b) {
    const std::uint64_t low = a.low_ + b.low_;
    const auto carry = static_cast<std::uint64_t>(low < a.low_);
    return {a.high_ + b.high_ + carry, low};
  }
  friend constexpr PortableUint128 operator-(PortableUint128 a, PortableUint128 b) {
    const auto borrow = static_cast<std::uint64_t>(a.low_ < b.low_);
    return {a.high_ - b.high_ - borrow, a.low_ - b.low_};
  }
  friend constexpr PortableUint128 operator<<(PortableUint128 a, unsigned count) {
    if (count >= 64) return {a.low_ << (count - 64), 0};
    // (low >> 1) >> (63 - count) is low >> (64 - count) without a shift by 64 at count 0.
    return {(a.high_ << count) | ((a.low_ >> 1) >> (63 - count)), a.low_ << count};
  }
  friend constexpr PortableUint128 operator>>(PortableUint128 a, unsigned count) {
    if (count >= 64) return {0, a.high_ >> (count - 64)};
    return {a.high_ >> count, (a.low_ >> count) | ((a.high_ << 1) << (63 - count))};
  }
  friend constexpr PortableUint128 operator&(PortableUint128 a, PortableUint128 b) {
    return {a.high_ & b.high_, a.low_ & b.low_};
  }
  friend constexpr PortableUint128 operator|(PortableUint128 a, PortableUint128 b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  friend constexpr PortableUint128 operator^(PortableUint128 a, PortableUint128 b) {
    return {a.high_ ^ b.high_, a.low_ ^ b.low_};
  }
  friend constexpr PortableUint128 operator~(PortableUint128 a) { return {~a.high_, ~a.low_}; }

  friend constexpr bool operator==(PortableUint128 a, PortableUint128 b) {
    return ((a.high_ ^ b.high_) | (a.low_ ^ b.low_)) == 0;
  }
  friend constexpr bool operator!=(PortableUint128 a, PortableUint128 b) { return !(a == b); }
  friend constexpr bool operator<(PortableUint128 a, PortableUint128 b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>(PortableUint128 a, PortableUint128 b) { return b < a; }
  friend constexpr bool operator<=(PortableUint128 a, PortableUint128 b) { return !(b < a); }
  friend constexpr bool operator>=(PortableUint128 a, PortableUint128 b) { return !(a < b); }

  constexpr PortableUint128& operator+=(PortableUint128 b) { return *this = *this + b; }
  constexpr PortableUint128& operator-=(PortableUint128 b) { return *this = *this - b; }
  constexpr PortableUint128& operator<<=(unsigned count) { return *this = *this << count; }
  constexpr PortableUint128& operator>>=(unsigned count) { return *this = *this >> count; }
  constexpr PortableUint128& operator&=(PortableUint128 b) { return *this = *this & b; }
  constexpr PortableUint128& operator|=(PortableUint128 b) { return *this = *this | b; }
  constexpr PortableUint128& operator^=(PortableUint128 b) { return *this = *this ^ b; }

 private:
  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

// high:low divided by divisor, for high < divisor (so divisor != 0 and the
// quotient fits 64 bits), on 64-bit words alone: the divisor is normalized
// and the quotient found as two 32-bit digits, each estimated from the top
// digit of the divisor and corrected at most twice (Knuth's algorithm D with
// base 2^32, in the form of Hacker's Delight's divlu).
constexpr std::uint64_t DivideHalves(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                     std::uint64_t& remainder) {
  constexpr std::uint64_t kBase = std::uint64_t{1} << 32;
  constexpr std::uint64_t kMask = kBase - 1;
  const auto shift = static_cast<unsigned>(std::countl_zero(divisor));
  const std::uint64_t v = divisor << shift;
  const std::uint64_t v1 = v >> 32;
  const std::uint64_t v0 = v & kMask;
  // (low >> 1) >> (63 - shift) is low >> (64 - shift) without a shift by 64 at shift 0;
  // nothing of high is lost, as high < divisor.
  const std::uint64_t u32 = (high << shift) | ((low >> 1) >> (63 - shift));
  const std::uint64_t u10 = low << shift;
  const std::uint64_t u1 = u10 >> 32;
  const std::uint64_t u0 = u10 & kMask;

  // Each estimate from the top digits is at most 2 too large; the test uses
  // the next digit and stops once the partial remainder reaches the base.
  std::uint64_t q1 = u32 / v1;
  std::uint64_t rest = u32 - q1 * v1;
  while (q1 >= kBase || q1 * v0 > ((rest << 32) | u1)) {
    --q1;
    rest += v1;
    if (rest >= kBase) break;
  }
  // The true partial remainder is below v, so arithmetic modulo 2^64 gives it exactly.
  const std::uint64_t u21 = (u32 << 32) + u1 - q1 * v;

  std::uint64_t q0 = u21 / v1;
  rest = u21 - q0 * v1;
  while (q0 >= kBase || q0 * v0 > ((rest << 32) | u0)) {
    --q0;
    rest += v1;
    if (rest >= kBase) break;
  }
  remainder = ((u21 << 32) + u0 - q0 * v) >> shift;
  return (q1 << 32) | q0;
}

// The x86-64 instruction does the division of high:low by divisor, for high < divisor.
#if defined(__x86_64__)
inline std::uint64_t DivideInstruction(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                       std::uint64_t& remainder) {
  std::uint64_t quotient;
  __asm__("divq %[divisor]"
          : "=a"(quotient), "=d"(remainder)
          : [divisor] "rm"(divisor), "a"(low), "d"(high)
          : "cc");
  return quotient;
}
#endif

#if defined(__SIZEOF_INT128__)
// A known 32-bit factor of a wide product, as the target multiplies best:
// s390x GCC spells a wide product by a known factor as shifts and adds of
// both halves, some twenty instructions, where its multiply takes one; the
// factor hidden from it keeps the multiply. Elsewhere the factor itself.
constexpr std::uint32_t WideFactor(std::uint32_t factor) {
#if defined(__s390x__) && defined(__GNUC__)
  if (!std::is_constant_evaluated()) __asm__("" : "+r"(factor));
#endif
  return factor;
}

class NativeUint128 {
  __extension__ using Wide = unsigned __int128;

 public:
  constexpr NativeUint128() = default;
  constexpr NativeUint128(std::uint64_t high, std::uint64_t low)
      : value_((static_cast<Wide>(high) << 64) | low) {}
  constexpr explicit NativeUint128(std::uint64_t low) : value_(low) {}

  constexpr std::uint64_t High() const { return static_cast<std::uint64_t>(value_ >> 64); }
  constexpr std::uint64_t Low() const { return static_cast<std::uint64_t>(value_); }
  constexpr bool IsZero() const { return value_ == 0; }

  static constexpr NativeUint128 ProductPlus(std::uint64_t a, std::uint64_t b,
                                             std::uint64_t addend) {
    return FromWide(static_cast<Wide>(a) * b + addend);
  }
  static constexpr NativeUint128 Product(std::uint64_t a, std::uint64_t b) {
    return FromWide(static_cast<Wide>(a) * b);
  }
  static constexpr NativeUint128 ProductBy32(std::uint64_t a, std::uint32_t b) {
    return FromWide(static_cast<Wide>(a) * WideFactor(b));
  }

  friend constexpr NativeUint128 operator+(NativeUint128 a, NativeUint128 b) {
    return FromWide(a.value_ + b.value_);
  }
  friend constexpr NativeUint128 operator-(NativeUint128 a, NativeUint128 b) {
    return FromWide(a.value_ - b.value_);
  }
  friend constexpr NativeUint128 operator<<(NativeUint128 a, unsigned count) {
    return FromWide(a.value_ << count);
  }
  friend constexpr NativeUint128 operator>>(NativeUint128 a, unsigned count) {
    return FromWide(a.value_ >> count);
  }
  friend constexpr NativeUint128 operator&(NativeUint128 a, NativeUint128 b) {
    return FromWide(a.value_ & b.value_);
  }
  friend constexpr NativeUint128 operator|(NativeUint128 a, NativeUint128 b) {
    return FromWide(a.value_ | b.value_);
  }
  friend constexpr NativeUint128 operator^(NativeUint128 a, NativeUint128 b) {
    return FromWide(a.value_ ^ b.value_);
  }
  friend constexpr NativeUint128 operator~(NativeUint128 a) { return FromWide(~a.value_); }

  friend constexpr bool operator==(NativeUint128 a, NativeUint128 b) {
    return a.value_ == b.value_;
  }
  friend constexpr bool operator!=(NativeUint128 a, NativeUint128 b) {
    return a.value_ != b.value_;
  }
  friend constexpr bool operator<(NativeUint128 a, NativeUint128 b) { return a.value_ < b.value_; }
  friend constexpr bool operator>(NativeUint128 a, NativeUint128 b) { return a.value_ > b.value_; }
  friend constexpr bool operator<=(NativeUint128 a, NativeUint128 b) {
    return a.value_ <= b.value_;
  }
  friend constexpr bool operator>=(NativeUint128 a, NativeUint128 b) {
    return a.value_ >= b.value_;
  }

  constexpr NativeUint128& operator+=(NativeUint128 b) { return *this = *this + b; }
  constexpr NativeUint128& operator-=(NativeUint128 b) { return *this = *this - b; }
  constexpr NativeUint128& operator<<=(unsigned count) { return *this = *this << count; }
  constexpr NativeUint128& operator>>=(unsigned count) { return *this = *this >> count; }
  constexpr NativeUint128& operator&=(NativeUint128 b) { return *this = *this & b; }
  constexpr NativeUint128& operator|=(NativeUint128 b) { return *this = *this | b; }
  constexpr NativeUint128& operator^=(NativeUint128 b) { return *this = *this ^ b; }

 private:
  static constexpr NativeUint128 FromWide(Wide value) {
    NativeUint128 result;
    result.value_ = value;
    return result;
  }

  Wide value_ = 0;
};
#endif

}  // namespace uint128_detail

// Whether the target works on 64-bit words as on its own: taken to be so
// where the native form is in use, as no 32-bit target has it. Where not,
// arithmetic that a 64-bit word does in one step is cheaper in 32-bit halves
// (and a 64-bit host built with REPAIR_PORTABLE_UINT128 takes those forms too,
// so that its tests run them).
#if defined(__SIZEOF_INT128__) && !defined(REPAIR_PORTABLE_UINT128)
using Uint128 = uint128_detail::NativeUint128;
inline constexpr bool kWordsOf64 = true;
#else
using Uint128 = uint128_detail::PortableUint128;
inline constexpr bool kWordsOf64 = false;
#endif

// The full 128-bit product a * b, in the form Wide (either form; Uint128 unless named).
template <typename Wide = Uint128>
constexpr Wide Multiply64(std::uint64_t a, std::uint64_t b) {
  return Wide::Product(a, b);
}
// The same for a factor that fits 32 bits, half the work on a 32-bit target.
template <typename Wide = Uint128>
constexpr Wide Multiply64By32(std::uint64_t a, std::uint32_t b) {
  return Wide::ProductBy32(a, b);
}

// The same product as two words: the low one, and the high one in `high`.
// On x86-64 one multiply instruction outside constant evaluation, whose two
// halves GCC otherwise tends to pass through the stack.
constexpr std::uint64_t MultiplyWords(std::uint64_t a, std::uint64_t b, std::uint64_t& high) {
#if defined(__x86_64__) && defined(__SIZEOF_INT128__) && !defined(REPAIR_PORTABLE_UINT128)
  if (!std::is_constant_evaluated()) {
    std::uint64_t low;
    __asm__("mulq %[b]" : "=a"(low), "=d"(high) : [b] "rm"(b), "a"(a) : "cc");
    return low;
  }
#endif
  const Uint128 product = Multiply64(a, b);
  high = product.High();
  return product.Low();
}

// a * b + c as two words in the same way; below 2^128, as (2^64 - 1)^2 +
// 2^64 - 1 is. Without 64-bit words c goes into the partial products.
constexpr std::uint64_t MultiplyAddWords(std::uint64_t a, std::uint64_t b, std::uint64_t c,
                                         std::uint64_t& high) {
  if constexpr (kWordsOf64) {
    const std::uint64_t low = MultiplyWords(a, b, high) + c;
    high += static_cast<std::uint64_t>(low < c);
    return low;
  } else {
    const Uint128 sum = Uint128::ProductPlus(a, b, c);
    high = sum.High();
    return sum.Low();
  }
}

// numerator / divisor and its remainder, for numerator.High() < divisor so
// that the quotient fits 64 bits. The portable form runs its own division
// on 64-bit words at run time too, so that it is what a test of it runs.
constexpr std::uint64_t Divide128By64(uint128_detail::PortableUint128 numerator,
                                      std::uint64_t divisor, std::uint64_t& remainder) {
  assert(numerator.High() < divisor);
  return uint128_detail::DivideHalves(numerator.High(), numerator.Low(), divisor, remainder);
}

#if defined(__SIZEOF_INT128__)
// As above; on x86-64 one divide instruction outside constant evaluation,
// elsewhere the compiler's 128-bit division.
constexpr std::uint64_t Divide128By64(uint128_detail::NativeUint128 numerator,
                                      std::uint64_t divisor, std::uint64_t& remainder) {
  assert(numerator.High() < divisor);
#if defined(__x86_64__)
  if (!std::is_constant_evaluated()) {
    return uint128_detail::DivideInstruction(numerator.High(), numerator.Low(), divisor, remainder);
  }
#endif
  __extension__ using Wide = unsigned __int128;
  const Wide wide = (static_cast<Wide>(numerator.High()) << 64) | numerator.Low();
  const auto quotient = static_cast<std::uint64_t>(wide / divisor);
  remainder = numerator.Low() - quotient * divisor;
  return quotient;
}
#endif

}  // namespace repair::x87

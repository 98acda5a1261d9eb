// Exact integer arithmetic for the console tests: the extended value nearest to
// a positive integer or to a positive quotient, independent of the emulated
// unit and of the generated tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "x87/extended.h"

namespace repair::console::testing {

// Non-negative integer, little-endian 32-bit limbs, no leading zero limbs.
class BigUint {
 public:
  BigUint() = default;
  explicit BigUint(std::uint64_t value) {
    while (value != 0) {
      limbs_.push_back(static_cast<std::uint32_t>(value));
      value >>= 32;
    }
  }
  static BigUint PowerOfTen(int n) {
    BigUint result(1);
    for (int i = 0; i < n; ++i) result.MultiplySmall(10);
    return result;
  }

  void MultiplySmall(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
    Trim();
  }
  void ShiftLeft(std::size_t bits) {
    for (std::size_t i = 0; i < bits; ++i) {
      std::uint32_t carry = 0;
      for (std::uint32_t& limb : limbs_) {
        const std::uint32_t next = limb >> 31;
        limb = (limb << 1) | carry;
        carry = next;
      }
      if (carry != 0) limbs_.push_back(carry);
    }
  }
  void SetLowBit() {
    if (limbs_.empty()) limbs_.push_back(0);
    limbs_[0] |= 1U;
  }
  std::size_t BitLength() const {
    if (limbs_.empty()) return 0;
    std::size_t bits = 32 * (limbs_.size() - 1);
    for (std::uint32_t top = limbs_.back(); top != 0; top >>= 1) ++bits;
    return bits;
  }
  bool Bit(std::size_t index) const {
    return index / 32 < limbs_.size() && ((limbs_[index / 32] >> (index % 32)) & 1U) != 0;
  }
  bool AnyBitBelow(std::size_t index) const {
    for (std::size_t i = 0; i < index; ++i) {
      if (Bit(i)) return true;
    }
    return false;
  }

  friend int Compare(const BigUint& a, const BigUint& b) {
    if (a.limbs_.size() != b.limbs_.size()) return a.limbs_.size() < b.limbs_.size() ? -1 : 1;
    for (std::size_t i = a.limbs_.size(); i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
  }
  void Subtract(const BigUint& b) {  // requires b <= *this
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < limbs_.size(); ++i) {
      const std::uint64_t sub = (i < b.limbs_.size() ? b.limbs_[i] : 0U) + borrow;
      borrow = limbs_[i] < sub ? 1 : 0;
      limbs_[i] = static_cast<std::uint32_t>((std::uint64_t{limbs_[i]} + (borrow << 32)) - sub);
    }
    Trim();
  }

 private:
  void Trim() {
    while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  }
  std::vector<std::uint32_t> limbs_;
};

// Rounds a 64-bit significand (integer bit set) given the remainder against half
// a unit: ties to even, a carry out making the next power of two.
inline x87::Extended RoundedExtended(std::uint64_t significand, std::int64_t binary_exponent,
                                     int remainder_against_half) {
  if (remainder_against_half > 0 || (remainder_against_half == 0 && (significand & 1U) != 0)) {
    if (++significand == 0) {
      significand = x87::Extended::kIntegerBit;
      ++binary_exponent;
    }
  }
  return x87::Extended::Make(
      false, static_cast<std::uint16_t>(binary_exponent + x87::Extended::kBias), significand);
}

// The extended value nearest to a positive integer (no overflow check: the
// callers stay in range).
inline x87::Extended NearestExtended(const BigUint& value) {
  const std::size_t length = value.BitLength();
  std::uint64_t significand = 0;
  for (std::size_t k = 0; k < 64; ++k) {
    significand <<= 1;
    if (k < length && value.Bit(length - 1 - k)) significand |= 1U;
  }
  int against_half = -1;
  if (length > 64) {
    const std::size_t half_bit = length - 65;
    against_half = !value.Bit(half_bit) ? -1 : value.AnyBitBelow(half_bit) ? 1 : 0;
  }
  return RoundedExtended(significand, static_cast<std::int64_t>(length) - 1, against_half);
}

// The normal extended value nearest to num / den, num > 0, den > 0 and small
// enough for a bitwise long division.
inline x87::Extended NearestExtended(const BigUint& num, const BigUint& den) {
  // Scale so that the quotient has 64 or 65 bits, then divide one bit at a time.
  const std::int64_t s = 64 - (static_cast<std::int64_t>(num.BitLength()) -
                               static_cast<std::int64_t>(den.BitLength()));
  BigUint n = num;
  BigUint d = den;
  if (s >= 0) {
    n.ShiftLeft(static_cast<std::size_t>(s));
  } else {
    d.ShiftLeft(static_cast<std::size_t>(-s));
  }
  std::uint64_t q = 0;
  bool extra_bit = false;  // the quotient's 65th bit
  BigUint rest;
  for (std::size_t i = n.BitLength(); i-- > 0;) {
    rest.ShiftLeft(1);
    if (n.Bit(i)) rest.SetLowBit();
    if ((q >> 63) != 0) extra_bit = true;
    q <<= 1;
    if (Compare(rest, d) >= 0) {
      rest.Subtract(d);
      q |= 1U;
    }
  }
  // Now num / den = (q + rest / d) * 2^-s, with 2^63 <= q < 2^65.
  std::int64_t exponent = 63 - s;
  if (extra_bit) {
    const bool dropped = (q & 1U) != 0;
    q = (q >> 1) | x87::Extended::kIntegerBit;
    ++exponent;
    BigUint zero;
    const int rest_sign = Compare(rest, zero);
    return RoundedExtended(q, exponent, !dropped ? -1 : rest_sign > 0 ? 1 : 0);
  }
  rest.ShiftLeft(1);
  return RoundedExtended(q, exponent, Compare(rest, d));
}

}  // namespace repair::console::testing

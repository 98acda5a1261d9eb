// Division of a 128-bit numerator by a 64-bit divisor known in advance, by a
// multiplication with its precomputed reciprocal instead of a divide
// instruction (Moller and Granlund, "Improved division by invariant
// integers", 2011, algorithm 4). Quotient and remainder are exact.
#pragma once

#include <cassert>
#include <cstdint>

#include "x87/uint128.h"

namespace repair::x87 {

// floor((2^128 - 1) / divisor) - 2^64, for a normalized divisor (top bit set):
// that quotient lies in [2^64, 2^65), so the cut-off 2^64 is implied. It is
// the quotient of (2^128 - 1) - 2^64 * divisor, which is ~divisor:~0, whose
// high half lies below the divisor.
constexpr std::uint64_t InvariantReciprocal(std::uint64_t divisor) {
  std::uint64_t remainder = 0;
  return Divide128By64(Uint128(~divisor, ~std::uint64_t{0}), divisor, remainder);
}

// high:low divided by a normalized divisor, for high < divisor, with
// reciprocal = InvariantReciprocal(divisor). The candidate from the product
// with the reciprocal is at most one too large (the first fix, which the
// paper shows the remainder's wrap-around detects) or one too small (the
// second, rare fix); after both, 0 <= remainder < divisor.
constexpr std::uint64_t DivideByInvariant(std::uint64_t high, std::uint64_t low,
                                          std::uint64_t divisor, std::uint64_t reciprocal,
                                          std::uint64_t& remainder) {
  assert((divisor >> 63) != 0 && high < divisor);
  // reciprocal * high + high:low, in words: a 128-bit sum made from two
  // registers is spilled to the stack by some compilers.
  std::uint64_t product_high = 0;
  const std::uint64_t q0 = MultiplyAddWords(reciprocal, high, low, product_high);
  std::uint64_t q1 = product_high + high + 1;
  std::uint64_t r = low - q1 * divisor;
  // Taken about half the time for varied operands: a mask, not a branch.
  const std::uint64_t over = std::uint64_t{0} - static_cast<std::uint64_t>(r > q0);
  q1 += over;
  r += divisor & over;
  if (r >= divisor) [[unlikely]] {
    ++q1;
    r -= divisor;
  }
  remainder = r;
  return q1;
}

}  // namespace repair::x87

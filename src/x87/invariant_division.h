// Division of a 128-bit numerator by a 64-bit divisor known in advance, by a
// multiplication with its precomputed reciprocal instead of a divide
// instruction (Moller and Granlund, "Improved division by invariant
// integers", 2011, algorithm 4). Quotient and remainder are exact.
#pragma once

#include <cstdint>

namespace repair::x87 {

__extension__ using InvariantUint128 = unsigned __int128;

// floor((2^128 - 1) / divisor) - 2^64, for a normalized divisor (top bit set):
// that quotient lies in [2^64, 2^65), so the cut-off 2^64 is implied.
constexpr std::uint64_t InvariantReciprocal(std::uint64_t divisor) {
  return static_cast<std::uint64_t>(~InvariantUint128{0} / divisor);
}

// high:low divided by a normalized divisor, for high < divisor, with
// reciprocal = InvariantReciprocal(divisor). The candidate from the product
// with the reciprocal is at most one too large (the first fix, which the
// paper shows the remainder's wrap-around detects) or one too small (the
// second, rare fix); after both, 0 <= remainder < divisor.
constexpr std::uint64_t DivideByInvariant(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                          std::uint64_t reciprocal, std::uint64_t& remainder) {
  InvariantUint128 q = static_cast<InvariantUint128>(reciprocal) * high;
  q += (static_cast<InvariantUint128>(high) << 64) | low;
  std::uint64_t q1 = static_cast<std::uint64_t>(q >> 64) + 1;
  const auto q0 = static_cast<std::uint64_t>(q);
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

// Division by a divisor known in advance, through its reciprocal.
#include "x87/invariant_division.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <random>

#include "x87/uint128.h"

namespace repair::x87 {
namespace {

// 10^k shifted up to its top bit, k = 0..19: the divisors of the scaling and
// of the fixed form.
const std::array<std::uint64_t, 20> kTenToThe = [] {
  std::uint64_t power = 1;
  std::array<std::uint64_t, 20> table{};
  for (std::uint64_t& entry : table) {
    entry = power << static_cast<unsigned>(std::countl_zero(power));
    power *= 10;
  }
  return table;
}();

// The quotient and remainder of the reciprocal division against the 128-by-64
// division, over random divisors, the powers of ten, and numerators right
// below divisor * 2^64 where the candidate quotient needs its corrections.
TEST(InvariantDivision, GivesTheQuotientAndRemainderOfTheWideDivision) {
  std::mt19937_64 random(7);
  for (int n = 0; n < 2000000; ++n) {
    std::uint64_t divisor = random() | (std::uint64_t{1} << 63);
    if (n % 4 == 1) divisor = kTenToThe[static_cast<std::size_t>(random() % 20)];
    if (n % 8 == 3) divisor = ~std::uint64_t{0} - random() % 4;         // largest divisors
    if (n % 8 == 5) divisor = (std::uint64_t{1} << 63) + random() % 4;  // smallest divisors
    std::uint64_t high = random() % divisor;
    std::uint64_t low = random();
    switch (n % 5) {
      case 0:
        high = divisor - 1;
        low = ~std::uint64_t{0} - random() % 3;
        break;  // largest numerators
      case 1:
        high = divisor - 1 - random() % 2;
        low = divisor * (random() % 3);
        break;
      case 2:
        high = random() % 3;
        break;  // smallest quotients
      default:
        break;
    }
    std::uint64_t want_remainder = 0;
    const std::uint64_t want = Divide128By64(Uint128(high, low), divisor, want_remainder);
    std::uint64_t remainder = 0;
    const std::uint64_t quotient =
        DivideByInvariant(high, low, divisor, InvariantReciprocal(divisor), remainder);
    ASSERT_EQ(quotient, want) << std::hex << high << " " << low << " / " << divisor;
    ASSERT_EQ(remainder, want_remainder) << std::hex << high << " " << low << " / " << divisor;
  }
}

}  // namespace
}  // namespace repair::x87

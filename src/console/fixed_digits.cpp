#include "console/fixed_digits.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

#include "console/decimal_tables.h"
#include "x87/invariant_division.h"

namespace repair::console {
namespace {

// 10^j shifted up to its top bit, with its shift and reciprocal: a division
// by a power of ten picked at run time without a divide instruction.
struct NormalizedPower {
  std::uint64_t divisor;
  std::uint64_t reciprocal;
  unsigned shift;
};
// j = 0..18: RoundedDigits divides by 10^(18 - last_place).
constexpr std::array<NormalizedPower, 19> kNormalizedPowers = [] {
  std::array<NormalizedPower, 19> powers{};
  for (std::size_t j = 0; j < powers.size(); ++j) {
    const auto shift = static_cast<unsigned>(std::countl_zero(kPowersOfTen[j]));
    const std::uint64_t divisor = kPowersOfTen[j] << shift;
    powers[j] = {divisor, x87::InvariantReciprocal(divisor), shift};
  }
  return powers;
}();

// n / 10^j, rounded down: n and the divisor shifted up alike leave the
// quotient as it is, and the shifted n stays below the shifted divisor * 2^64.
std::uint64_t DivideByPowerOfTen(std::uint64_t n, std::size_t j) {
  const NormalizedPower& power = kNormalizedPowers[j];
  // shift is at least 4 (10^18 < 2^60), so both shifts stay below 64.
  const std::uint64_t high = n >> (64U - power.shift);
  const std::uint64_t low = n << power.shift;
  std::uint64_t remainder = 0;
  return x87::DivideByInvariant(high, low, power.divisor, power.reciprocal, remainder);
}

}  // namespace

std::uint64_t ScaledDigits(x87::Extended mantissa) {
  return ScaledDigitsOn(x87::CurrentFpu(), mantissa);
}

void MakeDigits(std::uint64_t y, std::int32_t last_place, DigitString& digits) {
  digits[0] = '0';
  if (y >= kTenTo18) {
    digits[0] = '1';
    y -= kTenTo18;
  }
  // Places 1 to 18: a pair, then two words of eight.
  const std::uint64_t top = y / (kTenTo8 * kTenTo8);
  const std::uint64_t rest = y - top * (kTenTo8 * kTenTo8);
  std::memcpy(digits.data() + 1, kDigitPairs.data() + 2 * top, 2);
  StoreDigits(DigitBytes(rest / kTenTo8), digits.data() + 3);
  StoreDigits(DigitBytes(rest % kTenTo8), digits.data() + 11);
  if (last_place >= kValuePlaces) {
    for (std::size_t place = kValuePlaces + 1; place <= static_cast<std::size_t>(last_place);
         ++place)
      digits[place] = '0';
    return;
  }
  // Half up at last_place; y < 6 * 10^17 after the lead slot, so the carry
  // stops at the lead slot and leaves it at '1' at most.
  std::size_t place = static_cast<std::size_t>(last_place);
  if (digits[place + 1] < '5') return;
  while (digits[place] == '9') digits[place--] = '0';
  ++digits[place];
}

// y holds places 0 to 18 as its decimal digits; adding five at the place after
// last_place carries into it exactly when that digit is 5 or more, which is
// the half-up step, carry included.
std::uint64_t RoundedDigits(std::uint64_t y, std::int32_t last_place) {
  const auto j = static_cast<std::size_t>(kValuePlaces - last_place);
  return DivideByPowerOfTen(y + kPowersOfTen[j] / 2, j);
}

}  // namespace repair::console

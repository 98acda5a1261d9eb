// The decimal constants that reading and printing numbers share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "x87/extended.h"

namespace repair::console {

// 10^0 .. 10^19, every power of ten below 2^64.
inline constexpr std::array<std::uint64_t, 20> kPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// "00" to "99": two places per step instead of one division each.
inline constexpr std::array<char, 200> kDigitPairs = [] {
  std::array<char, 200> pairs{};
  for (std::size_t i = 0; i < 100; ++i) {
    pairs[2 * i] = static_cast<char>('0' + i / 10);
    pairs[2 * i + 1] = static_cast<char>('0' + i % 10);
  }
  return pairs;
}();

// Ten as an extended value: 1.25 * 2^3.
inline constexpr x87::Extended kTen =
    x87::Extended::Make(false, x87::Extended::kBias + 3, 0xA000000000000000ULL);

}  // namespace repair::console

// The 80-bit extended value: sign bit, 15-bit exponent biased by 16383, and a
// 64-bit significand whose top bit is the explicit integer bit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace repair::x87 {

struct Extended {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;  // bit 15: sign; bits 0-14: biased exponent

  static constexpr std::uint16_t kBias = 16383;
  static constexpr std::uint16_t kMaxExponent = 0x7FFF;
  static constexpr std::uint64_t kIntegerBit = 0x8000000000000000ULL;

  static constexpr Extended Make(bool sign, std::uint16_t exponent, std::uint64_t significand) {
    return Extended{significand,
                    static_cast<std::uint16_t>((sign ? 0x8000U : 0U) | (exponent & 0x7FFFU))};
  }

  constexpr bool sign() const { return (sign_exponent & 0x8000U) != 0; }
  constexpr std::uint16_t exponent() const {
    return static_cast<std::uint16_t>(sign_exponent & 0x7FFFU);
  }

  // The 10-byte memory pattern, little-endian: 8 significand bytes, then sign and exponent.
  constexpr std::array<std::uint8_t, 10> ToBytes() const {
    std::array<std::uint8_t, 10> bytes{};
    for (std::size_t i = 0; i < 8; ++i)
      bytes[i] = static_cast<std::uint8_t>(significand >> (8 * i));
    bytes[8] = static_cast<std::uint8_t>(sign_exponent);
    bytes[9] = static_cast<std::uint8_t>(sign_exponent >> 8);
    return bytes;
  }
  static constexpr Extended FromBytes(const std::array<std::uint8_t, 10>& bytes) {
    Extended value;
    for (std::size_t i = 0; i < 8; ++i) value.significand |= std::uint64_t{bytes[i]} << (8 * i);
    value.sign_exponent = static_cast<std::uint16_t>(bytes[8] | (bytes[9] << 8));
    return value;
  }

  friend constexpr bool operator==(const Extended&, const Extended&) = default;
};

}  // namespace repair::x87

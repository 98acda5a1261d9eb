// Decimal digits eight bytes at a time: a word loaded from a token, which of
// its bytes are digits, and the number that eight digits spell. The steps of
// the portable digit block (digit_block.h) and of the scan (scan_real.h).
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace repair::console::digit_words {

// (2^64 - 1) / 10, rounded down: below it, m * 10 + 9 stays below 2^64.
inline constexpr std::uint64_t kExactLimit = 1844674407370955161ULL;

inline bool IsDigit(std::uint8_t byte) {
  return static_cast<unsigned>(byte - '0') < 10U;
}

// Where unaligned loads are slow or trapped (rv64gc: GCC loads byte by byte)
// a word is put together from the two aligned words that hold it, with a
// funnel shift; REPAIR_PORTABLE_WORD_ACCESS picks that form everywhere. Those
// words reach up to kWordReach bytes in front of the word's first byte and as
// many behind its last, within their aligned eight: every buffer that words
// are loaded from keeps that room on both sides.
#if defined(REPAIR_PORTABLE_WORD_ACCESS) || (defined(__riscv) && !defined(__riscv_misaligned_fast))
#define REPAIR_WORDS_BY_ALIGNED_ACCESS 1
#endif
inline constexpr std::uint32_t kAlignedLoadReach = sizeof(std::uint64_t) - 1;
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
inline constexpr std::uint32_t kWordReach = kAlignedLoadReach;
#else
inline constexpr std::uint32_t kWordReach = 0;
#endif

// The N words from `bytes` as the host's words, from the N + 1 aligned words
// that hold them, which reach kAlignedLoadReach bytes either side. At an
// aligned address the last is the one before it, and the funnel shift takes
// no bit of it: the next word goes in shifted by 64 - shift as 1 and then
// 63 - shift, so that no shift is by 64.
template <std::size_t N>
std::array<std::uint64_t, N> HostWordsByAlignedLoads(const std::uint8_t* bytes) {
  constexpr std::uintptr_t kAlign = sizeof(std::uint64_t);
  const auto address = reinterpret_cast<std::uintptr_t>(bytes);
  const auto shift = static_cast<unsigned>(address % kAlign) * 8U;
  const auto aligned = [](std::uintptr_t at) {
    std::uint64_t word;
    std::memcpy(&word, std::assume_aligned<kAlign>(reinterpret_cast<const std::uint8_t*>(at)),
                sizeof word);
    return word;
  };
  const std::uintptr_t first = address & ~(kAlign - 1);
  std::array<std::uint64_t, N + 1> held{};
  for (std::size_t i = 0; i < N; ++i) held[i] = aligned(first + i * kAlign);
  held[N] = aligned((address + N * kAlign - 1) & ~(kAlign - 1));
  std::array<std::uint64_t, N> words{};
  for (std::size_t i = 0; i < N; ++i) {
    if constexpr (std::endian::native == std::endian::little)
      words[i] = (held[i] >> shift) | ((held[i + 1] << 1) << (63U - shift));
    else
      words[i] = (held[i] << shift) | ((held[i + 1] >> 1) >> (63U - shift));
  }
  return words;
}

// N words from `bytes` by their aligned loads, the first byte of each lowest:
// neighbouring words share them.
template <std::size_t N>
std::array<std::uint64_t, N> LoadWordsByAlignedLoads(const std::uint8_t* bytes) {
  std::array<std::uint64_t, N> words = HostWordsByAlignedLoads<N>(bytes);
  if constexpr (std::endian::native == std::endian::big) {
    for (std::uint64_t& word : words) word = __builtin_bswap64(word);
  }
  return words;
}

// Eight bytes as one word, the first byte lowest.
inline std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
  word = LoadWordsByAlignedLoads<1>(bytes)[0];
#else
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
#endif
  return word;
}

// Flags in the upper half of bytes of the word that are not decimal digits:
// past '0' (xor 0x30) a digit is 0..9, and a byte that is 10 or more has an
// upper half that is not 0 in it or in it plus 6; a carry only starts at
// such a byte and only moves to later ones, so the lowest flagged byte is
// exactly the first non-digit (later ones may be wrong). Its constants are
// simple (on arm64 each is an instruction's immediate) and the xor keeps
// the compiler from folding the two into one that is not.
inline std::uint64_t NonDigitFlags(std::uint64_t word) {
  const std::uint64_t t = word ^ 0x3030303030303030ULL;
  return (t | (t + 0x0606060606060606ULL)) & 0xF0F0F0F0F0F0F0F0ULL;
}

// The top bit of every byte of the word that is not a decimal digit, each
// byte on its own: no carry or borrow crosses a byte, so every flag is
// exact, also after the first non-digit. Past '0' (xor 0x30) a digit is 0..9;
// with its top bit cleared a byte gains its top bit from + 0x76 exactly when
// it is 10 or more, and that sum stays inside the byte.
inline std::uint64_t NonDigitBytes(std::uint64_t word) {
  const std::uint64_t t = word ^ 0x3030303030303030ULL;
  return (((t & 0x7F7F7F7F7F7F7F7FULL) + 0x7676767676767676ULL) | t) & 0x8080808080808080ULL;
}

// The number that eight digit values (0..9, one a byte, the first lowest)
// spell.
inline std::uint32_t EightDigitsValue(std::uint64_t v) {
  v = v * 10 + (v >> 8);  // pairs
  // 100 + 10^6 * 2^32 and 1 + 10^4 * 2^32: pairs to fours to the eight digits.
  v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
       (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
      32;
  return static_cast<std::uint32_t>(v);
}

}  // namespace repair::console::digit_words

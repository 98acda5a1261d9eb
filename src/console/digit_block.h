// Sixteen bytes of a token at once: which of them are decimal digits, one
// byte taken out from between digits (the point), and the number that up to
// sixteen digits spell. The steps of the scan of a real token (scan_real.h).
//
// Two forms with one interface: PortableDigitBlock keeps two words (first
// byte lowest, digit_words.h) and needs nothing beyond standard C++;
// VectorDigitBlock keeps one SSE2 register, on x86-64. DigitBlock is the
// vector form where it exists, else the portable one; the CMake option
// REPAIR_PORTABLE_DIGIT_BLOCK (for every file of the build) picks the
// portable form everywhere. Both are
// declared where they can be, so that tests can set one against the other.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "console/decimal_tables.h"
#include "console/digit_words.h"
#include "x87/bit_count.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#define REPAIR_HAS_VECTOR_DIGIT_BLOCK 1
#endif

namespace repair::console {
namespace digit_block_detail {

inline constexpr unsigned kBlockBytes = 16;

// Sixteen zero bytes, then sixteen 0xFF: the sixteen from 16 - k on mark the
// bytes k..15 of a block.
inline constexpr std::array<std::uint8_t, std::size_t{2}* kBlockBytes> kFromMasks = [] {
  std::array<std::uint8_t, std::size_t{2} * kBlockBytes> masks{};
  for (std::size_t j = kBlockBytes; j < masks.size(); ++j) masks[j] = 0xFF;
  return masks;
}();
inline const std::uint8_t* BytesFrom(unsigned k) {
  return kFromMasks.data() + kBlockBytes - k;
}
// The same sixteen as two words each (first byte lowest), for the portable
// form: a word at an index costs one aligned load, where a load at the masks'
// bytes would be unaligned.
inline constexpr std::array<std::array<std::uint64_t, 2>, kBlockBytes + 1> kFromWords = [] {
  std::array<std::array<std::uint64_t, 2>, kBlockBytes + 1> words{};
  for (unsigned k = 0; k <= kBlockBytes; ++k) {
    for (unsigned j = kBlockBytes; j-- > 0;)
      words[k][j / 8] = (words[k][j / 8] << 8) | kFromMasks[kBlockBytes - k + j];
  }
  return words;
}();

// The inverse of 5^s modulo 2^64 (5^s is odd), s = 0..16: a multiple of
// 10^s divided by it exactly is (v >> s) times this.
inline constexpr std::array<std::uint64_t, kBlockBytes + 1> kInverseFivePowers = [] {
  std::array<std::uint64_t, kBlockBytes + 1> inverses{};
  std::uint64_t power = 1;
  for (std::uint64_t& inverse : inverses) {
    // Newton's step doubles the correct low bits: 5 * 5 = 1 modulo 8 gives three.
    std::uint64_t x = power;
    for (int step = 0; step < 5; ++step) x *= 2 - power * x;
    inverse = x;
    power *= 5;
  }
  return inverses;
}();

// Sixteen digits as values, the first the most significant: the number they spell.
inline std::uint64_t SixteenDigits(std::uint64_t first_eight, std::uint64_t last_eight) {
  return first_eight * kPowersOfTen[8] + last_eight;
}

// A multiple of 10^zeros, zeros <= 16, divided by 10^zeros exactly: the
// number that sixteen digits spell, of which the last `zeros` are zero, as
// the number that the others spell.
inline std::uint64_t WithoutTrailingZeros(std::uint64_t value, unsigned zeros) {
  return (value >> zeros) * kInverseFivePowers[zeros];
}

class PortableDigitBlock {
 public:
  static PortableDigitBlock Load(const std::uint8_t* bytes) {
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
    const auto words = digit_words::LoadWordsByAlignedLoads<2>(bytes);
    return {words[0], words[1]};
#else
    return {digit_words::LoadWord(bytes), digit_words::LoadWord(bytes + 8)};
#endif
  }

  // The block loaded at `bytes` one byte further, from this block loaded
  // there. Where words are loaded aligned, its bytes moved down one and byte
  // 16 put in behind them cost less than a second load; elsewhere the load
  // is the cheaper.
  PortableDigitBlock OneFurther(const std::uint8_t* bytes) const {
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
    return {(lo_ >> 8) | (hi_ << 56), (hi_ >> 8) | (std::uint64_t{bytes[kBlockBytes]} << 56)};
#else
    return Load(bytes + 1);
#endif
  }

  // Bit j set when byte j is not '0'..'9'.
  std::uint32_t NonDigits() const {
    return Gather(digit_words::NonDigitBytes(lo_)) | Gather(digit_words::NonDigitBytes(hi_)) << 8;
  }

  // How many bytes from the first are digits, 16 when all are.
  unsigned LeadingDigits() const {
    const std::uint64_t lo = digit_words::NonDigitFlags(lo_);
    if (lo != 0) return x87::FirstFlaggedByte(lo);
    return 8 + x87::FirstFlaggedByte(digit_words::NonDigitFlags(hi_));
  }

  // The bytes below `at` of `front`, and from `at` on those of `later`, the
  // block loaded one byte further: the byte at `at` taken out.
  static PortableDigitBlock Joined(PortableDigitBlock front, PortableDigitBlock later,
                                   unsigned at) {
    const PortableDigitBlock from = From(at);
    return {(front.lo_ & ~from.lo_) | (later.lo_ & from.lo_),
            (front.hi_ & ~from.hi_) | (later.hi_ & from.hi_)};
  }

  // The number that bytes 0..n-1 spell, all of them digits, times
  // 10^(16 - n): the bytes from n on read as zeros; n <= 16. Inline at every
  // call, as the scan's own steps are: 32-bit targets put it out of line
  // once the general loop called it too.
  [[gnu::always_inline]] std::uint64_t PaddedValue(unsigned n) const {
    // A digit past '0' by xor, as NonDigitFlags takes it: one constant for both.
    constexpr std::uint64_t kZeros = 0x3030303030303030ULL;
    const PortableDigitBlock from = From(n);
    return SixteenDigits(digit_words::EightDigitsValue((lo_ ^ kZeros) & ~from.lo_),
                         digit_words::EightDigitsValue((hi_ ^ kZeros) & ~from.hi_));
  }

  // The number that bytes 0..n-1 spell, all of them digits; n <= 16.
  [[gnu::always_inline]] std::uint64_t Value(unsigned n) const {
    return WithoutTrailingZeros(PaddedValue(n), kBlockBytes - n);
  }

 private:
  PortableDigitBlock(std::uint64_t lo, std::uint64_t hi) : lo_(lo), hi_(hi) {}

  // The mask of bytes k..15.
  static PortableDigitBlock From(unsigned k) {
    return {kFromWords[k][0], kFromWords[k][1]};
  }

  // The top bits of the eight bytes as eight bits, the first byte's lowest:
  // each lands on its own bit of the top byte, and no two sums meet.
  static std::uint32_t Gather(std::uint64_t top_bits) {
    return static_cast<std::uint32_t>(((top_bits >> 7) * 0x0102040810204080ULL) >> 56);
  }

  std::uint64_t lo_;
  std::uint64_t hi_;
};

#ifdef REPAIR_HAS_VECTOR_DIGIT_BLOCK
class VectorDigitBlock {
 public:
  static VectorDigitBlock Load(const std::uint8_t* bytes) {
    return VectorDigitBlock(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes)));
  }

  VectorDigitBlock OneFurther(const std::uint8_t* bytes) const { return Load(bytes + 1); }

  std::uint32_t NonDigits() const { return Digits() ^ 0xFFFFU; }

  // The first clear bit of the digits' mask: its 64-bit complement flags
  // every byte past the block, and its count is a ready index.
  unsigned LeadingDigits() const {
    return static_cast<unsigned>(std::countr_zero(~std::uint64_t{Digits()}));
  }

  static VectorDigitBlock Joined(VectorDigitBlock front, VectorDigitBlock later, unsigned at) {
    const __m128i from = Load(BytesFrom(at)).bytes_;
    return VectorDigitBlock(
        _mm_or_si128(_mm_andnot_si128(from, front.bytes_), _mm_and_si128(from, later.bytes_)));
  }

  std::uint64_t PaddedValue(unsigned n) const {
    const __m128i from = Load(BytesFrom(n)).bytes_;
    const __m128i digits = _mm_andnot_si128(from, _mm_sub_epi8(bytes_, _mm_set1_epi8('0')));
    // Pairs, fours (weights 100 and 1), eights (10^4 and 1): each step fits
    // its lanes. A pair's lane is first + 256 * second, and times 1 + 10 * 256
    // it holds 10 * first + second in its upper byte, the rest of the product
    // leaving the lane.
    const __m128i pairs = _mm_srli_epi16(_mm_mullo_epi16(digits, _mm_set1_epi16(1 + 10 * 256)), 8);
    const __m128i fours = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00010064));
    const __m128i eights =
        _mm_madd_epi16(_mm_packs_epi32(fours, fours), _mm_set1_epi32(0x00012710));
    const auto both = static_cast<std::uint64_t>(_mm_cvtsi128_si64(eights));
    return SixteenDigits(both & 0xFFFFFFFFU, both >> 32);
  }

  std::uint64_t Value(unsigned n) const {
    return WithoutTrailingZeros(PaddedValue(n), kBlockBytes - n);
  }

 private:
  explicit VectorDigitBlock(__m128i bytes) : bytes_(bytes) {}

  // Bit j set when byte j is '0'..'9'.
  std::uint32_t Digits() const {
    const __m128i values = _mm_sub_epi8(bytes_, _mm_set1_epi8('0'));
    // A digit is its own minimum with 9, unsigned.
    const __m128i digits = _mm_cmpeq_epi8(_mm_min_epu8(values, _mm_set1_epi8(9)), values);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(digits));
  }

  __m128i bytes_;
};
#endif

}  // namespace digit_block_detail

#if defined(REPAIR_HAS_VECTOR_DIGIT_BLOCK) && !defined(REPAIR_PORTABLE_DIGIT_BLOCK)
using DigitBlock = digit_block_detail::VectorDigitBlock;
#else
using DigitBlock = digit_block_detail::PortableDigitBlock;
#endif

}  // namespace repair::console

#include "x87/bit_count.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <random>
#include <vector>

namespace repair::x87 {
namespace {

using bit_count_detail::FlaggedByteByMultiply;
using bit_count_detail::TrailingZerosByMultiply;
using bit_count_detail::WidthByConversion;

// Words at the edges of each count: every single bit, the runs of ones below
// and above it (whose conversion to a double rounds up a binade), its
// neighbours, alternating bits, and random words.
std::vector<std::uint64_t> EdgeWords() {
  std::vector<std::uint64_t> words = {
      ~std::uint64_t{0},     0xAAAAAAAAAAAAAAAAULL, 0x5555555555555555ULL, 0x001FFFFFFFFFFFFFULL,
      0x003FFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFF800ULL, 0xFFFFFFFFFFFFFC00ULL, 0x0020000000000001ULL};
  for (unsigned k = 0; k < 64; ++k) {
    const std::uint64_t bit = std::uint64_t{1} << k;
    words.insert(words.end(),
                 {bit, bit - 1, bit + 1, ~(bit - 1), bit | (bit >> 1), (bit - 1) ^ (bit >> 1)});
  }
  std::mt19937_64 random(20261226);
  for (int i = 0; i < 10000; ++i) words.push_back(random() >> (random() % 64));
  return words;
}

TEST(BitCount, TheFormsWithoutInstructionsCountAsTheStandardOnes) {
  for (const std::uint64_t word : EdgeWords()) {
    if (word == 0) continue;
    ASSERT_EQ(WidthByConversion(word), static_cast<unsigned>(std::bit_width(word))) << word;
    ASSERT_EQ(BitWidth(word), static_cast<unsigned>(std::bit_width(word))) << word;
    ASSERT_EQ(LeadingZeros(word), static_cast<unsigned>(std::countl_zero(word))) << word;
    for (const auto half :
         {static_cast<std::uint32_t>(word), static_cast<std::uint32_t>(word >> 32)}) {
      if (half == 0) continue;
      ASSERT_EQ(TrailingZerosByMultiply(half), static_cast<unsigned>(std::countr_zero(half)))
          << half;
      ASSERT_EQ(TrailingZeros(half), static_cast<unsigned>(std::countr_zero(half))) << half;
    }
  }
}

TEST(BitCount, TheFirstFlaggedByteOfEveryWordOfFlags) {
  // Each flag anywhere in the upper half of its byte.
  for (const std::uint64_t flag : {0x80U, 0x40U, 0x10U, 0xF0U}) {
    for (unsigned set = 0; set < 256; ++set) {
      std::uint64_t flags = 0;
      for (unsigned j = 0; j < 8; ++j)
        if ((set >> j & 1U) != 0) flags |= flag << (8 * j);
      const auto want = static_cast<unsigned>(std::countr_zero(flags)) / 8U;  // 8 for none
      ASSERT_EQ(FlaggedByteByMultiply(flags), want) << flags;
      ASSERT_EQ(FirstFlaggedByte(flags), want) << flags;
    }
  }
}

}  // namespace
}  // namespace repair::x87

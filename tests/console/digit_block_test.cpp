#include "console/digit_block.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace repair::console {
namespace {

using digit_block_detail::PortableDigitBlock;
#ifdef REPAIR_HAS_VECTOR_DIGIT_BLOCK
using digit_block_detail::VectorDigitBlock;
#endif

// A block and the byte after it, with the room that the words of a load
// reach into on either side.
struct Block {
  std::uint8_t* data() { return bytes_.data(); }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::uint8_t& operator[](std::size_t j) { return bytes_[j]; }
  const std::uint8_t& operator[](std::size_t j) const { return bytes_[j]; }
  auto begin() { return bytes_.begin(); }
  auto end() { return bytes_.end(); }
  void fill(std::uint8_t byte) { bytes_.fill(byte); }

  std::array<std::uint8_t, digit_words::kWordReach> front_{};
  std::array<std::uint8_t, 17> bytes_{};
  std::array<std::uint8_t, digit_words::kWordReach> behind_{};
};

// Bytes next to the digits' range and far from it, in every lane: every one
// of them must count as a non-digit, however its neighbours borrow or carry.
constexpr std::array<std::uint8_t, 12> kOthers = {'.', '/', ':',  ' ',  0x00, 0x1A,
                                                  'e', '-', 0x7F, 0x80, 0xB0, 0xFF};

std::uint8_t Other(std::mt19937_64& random) {
  return kOthers[static_cast<std::size_t>(random() % kOthers.size())];
}

bool IsDigitByte(std::uint8_t byte) {
  return byte >= '0' && byte <= '9';
}

std::uint32_t ExpectedNonDigits(const Block& bytes) {
  std::uint32_t mask = 0;
  for (unsigned j = 0; j < 16; ++j) mask |= static_cast<std::uint32_t>(!IsDigitByte(bytes[j])) << j;
  return mask;
}

std::uint64_t ExpectedValue(const std::uint8_t* digits, unsigned n) {
  std::uint64_t value = 0;
  for (unsigned j = 0; j < n; ++j) value = value * 10 + (digits[j] - '0');
  return value;
}

template <typename Form>
void CheckForm(std::mt19937_64& random) {
  for (int round = 0; round < 20000; ++round) {
    Block bytes{};
    for (std::uint8_t& byte : bytes) {
      byte = random() % 3 == 0 ? Other(random) : static_cast<std::uint8_t>('0' + random() % 10U);
    }
    const std::uint32_t others = ExpectedNonDigits(bytes);
    ASSERT_EQ(Form::Load(bytes.data()).NonDigits(), others) << round;
    ASSERT_EQ(Form::Load(bytes.data()).LeadingDigits(), std::countr_zero(others | 1U << 16))
        << round;
  }
  for (int round = 0; round < 2000; ++round) {
    // Sixteen digits and a byte in place of a point at `at`: the digits
    // that spell the number run on in the block loaded one byte later.
    Block bytes{};
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>('0' + random() % 10U);
    if (round % 4 == 0) bytes.fill('9');
    const Block plain = bytes;
    ASSERT_EQ(Form::Load(bytes.data()).Value(16), ExpectedValue(plain.data(), 16));
    ASSERT_EQ(Form::Load(bytes.data()).OneFurther(bytes.data()).Value(16),
              ExpectedValue(plain.data() + 1, 16));
    const auto at = static_cast<unsigned>(random() % 16U);
    bytes[at] = Other(random);
    std::array<std::uint8_t, 16> spelled{};
    for (unsigned j = 0; j < 16; ++j) spelled[j] = j < at ? bytes[j] : bytes[j + 1];
    const auto joined = Form::Joined(Form::Load(bytes.data()),
                                     Form::Load(bytes.data()).OneFurther(bytes.data()), at);
    for (unsigned n = 0; n <= 16; ++n) {
      ASSERT_EQ(joined.Value(n), ExpectedValue(spelled.data(), n)) << "at " << at << " n " << n;
      // The bytes from n on are not looked at, whatever they are.
      Block ragged = plain;
      for (unsigned j = n; j < 16; ++j) ragged[j] = Other(random);
      ASSERT_EQ(Form::Load(ragged.data()).Value(n), ExpectedValue(plain.data(), n)) << "n " << n;
    }
  }
}

TEST(DigitBlock, ThePortableFormFindsTheDigitsJoinsThemAndSpellsTheirNumber) {
  std::mt19937_64 random(20261224);
  CheckForm<PortableDigitBlock>(random);
}

#ifdef REPAIR_HAS_VECTOR_DIGIT_BLOCK
TEST(DigitBlock, TheVectorFormFindsTheDigitsJoinsThemAndSpellsTheirNumber) {
  std::mt19937_64 random(20261224);
  CheckForm<VectorDigitBlock>(random);
}
#endif

// In a buffer with just the loads' reach in front and behind (under the
// address sanitizer a load past it fails), the word at every offset from
// its first byte to its last eight (and the two words to its last sixteen),
// for buffers ending at every alignment.
TEST(DigitWords, TheAlignedLoadsGiveTheWordAtEveryOffset) {
  constexpr std::size_t kReach = digit_words::kAlignedLoadReach;
  std::mt19937_64 random(20261226);
  for (std::size_t length = 8; length <= 40; ++length) {
    std::vector<std::uint8_t> buffer(kReach + length + kReach);
    for (std::uint8_t& byte : buffer) byte = static_cast<std::uint8_t>(random());
    for (std::size_t at = kReach; at + 8 <= kReach + length; ++at) {
      std::uint64_t want;
      std::memcpy(&want, buffer.data() + at, sizeof want);
      ASSERT_EQ(digit_words::HostWordsByAlignedLoads<1>(buffer.data() + at)[0], want)
          << "length " << length << " at " << at - kReach;
      if (at + 16 > kReach + length) continue;
      std::array<std::uint64_t, 2> pair;
      std::memcpy(pair.data(), buffer.data() + at, sizeof pair);
      ASSERT_EQ(digit_words::HostWordsByAlignedLoads<2>(buffer.data() + at), pair)
          << "length " << length << " at " << at - kReach;
    }
  }
}

TEST(DigitBlock, TheInversesOfFivesUndoTheirPowers) {
  std::uint64_t power = 1;
  for (const std::uint64_t inverse : digit_block_detail::kInverseFivePowers) {
    EXPECT_EQ(power * inverse, 1U);
    power *= 5;
  }
}

}  // namespace
}  // namespace repair::console

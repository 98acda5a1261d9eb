#include "console/parse_real.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/digit_words.h"
#include "console/scale_power_of_ten.h"
#include "x87/fpu.h"

namespace repair::console {
namespace {

using x87::Extended;
using namespace digit_words;

// At the limit itself m * 10 + d reaches 2^64 - 1 with d = 5.
constexpr unsigned kLastExactDigit = 5;

constexpr Extended kTen = Extended::Make(false, Extended::kBias + 3, 0xA000000000000000ULL);

// The mantissa m of the digit-by-digit steps m := m * 10, m := m + d, each
// rounded. While m * 10 + d stays an integer below 2^64 both steps are exact,
// so m is kept as that integer and widened once; from the first digit that
// would leave that range on, the rounded steps run on the extended value.
class Mantissa {
 public:
  void Append(unsigned digit) {
    if (!wide_) [[likely]] {
      if (exact_ < kExactLimit || (exact_ == kExactLimit && digit <= kLastExactDigit)) {
        exact_ = exact_ * 10 + digit;
        return;
      }
      value_ = x87::FpuFromUint64(exact_);
      wide_ = true;
    }
    x87::FpuState& fpu = x87::CurrentFpu();
    value_ = x87::FpuMultiply(fpu, value_, kTen);
    value_ =
        x87::FpuAdd(fpu, value_, x87::FpuFromInt32(static_cast<std::int32_t>(digit)));
  }

  // n (1..8) digits at once, `word` holding them from its first byte.
  void AppendRun(std::uint64_t word, unsigned n) {
    if (!wide_ && exact_ <= kRunLimits[n]) [[likely]] {
      exact_ = exact_ * kPowersOfTen[n] + RunValue(word, n);
      return;
    }
    for (unsigned k = 0; k < n; ++k) Append(static_cast<unsigned>((word >> (8 * k)) & 0xFFU) - '0');
  }

  Extended Value() const { return wide_ ? value_ : x87::FpuFromUint64(exact_); }

 private:
  std::uint64_t exact_ = 0;  // m while !wide_; +0 to start with
  bool wide_ = false;
  Extended value_;
};

// Appends the digits from `i` on to m and gives how many there were. Words
// are loaded only where all eight bytes lie below `readable`.
[[gnu::always_inline]] inline std::size_t AppendDigits(const std::uint8_t* bytes, std::size_t& i,
                                                       std::size_t size, std::size_t readable,
                                                       Mantissa& m) {
  const std::size_t first = i;
  while (i + 8 <= readable) {
    const std::uint64_t word = LoadWord(bytes + i);
    unsigned n = LeadingDigits(word);
    if (n > size - i) n = static_cast<unsigned>(size - i);
    if (n == 0) return i - first;
    m.AppendRun(word, n);
    i += n;
    if (n < 8) return i - first;
  }
  for (; i < size && IsDigit(bytes[i]); ++i) m.Append(static_cast<unsigned>(bytes[i] - '0'));
  return i - first;
}

ParsedReal Parse(const std::uint8_t* bytes, std::size_t size, std::size_t readable) {
  std::size_t i = 0;
  Mantissa m;
  const auto fail = [&]() { return ParsedReal{m.Value(), false}; };

  while (i < size && bytes[i] == ' ') ++i;
  bool negative = false;
  if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
    negative = bytes[i] == '-';
    ++i;
  }
  if (i >= size) return fail();

  AppendDigits(bytes, i, size, readable, m);
  // Counts wrap modulo 2^32, as 32-bit registers did; kept unsigned to stay defined.
  std::uint32_t fraction_digits = 0;
  if (i < size && bytes[i] == '.') {
    ++i;
    fraction_digits = static_cast<std::uint32_t>(AppendDigits(bytes, i, size, readable, m));
  }

  std::uint32_t exponent = 0;
  if (i < size && (bytes[i] == 'E' || bytes[i] == 'e')) {
    ++i;
    bool exponent_negative = false;
    if (i < size && (bytes[i] == '+' || bytes[i] == '-')) {
      exponent_negative = bytes[i] == '-';
      ++i;
    }
    if (i >= size || !IsDigit(bytes[i])) return fail();
    for (; i < size && IsDigit(bytes[i]); ++i) {
      exponent = exponent * 10 + static_cast<std::uint32_t>(bytes[i] - '0');
    }
    if (exponent_negative) exponent = 0U - exponent;
  }
  if (i < size) return fail();

  const std::uint32_t total = exponent - fraction_digits;
  Extended value = ScaleByPowerOfTen(m.Value(), static_cast<std::int32_t>(total));
  if (negative) value = x87::FpuNegate(value);  // a zero becomes -0
  return {value, true};
}

}  // namespace

ParsedReal ParseReal(std::string_view text) {
  return Parse(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), text.size());
}

ParsedReal ParseRealPadded(const std::uint8_t* text, std::size_t length) {
  return Parse(text, length, length + kRealTokenPadding);
}

ParsedReal ParseRealWithin(const std::uint8_t* text, std::size_t length, std::size_t readable) {
  return Parse(text, length, readable);
}

}  // namespace repair::console

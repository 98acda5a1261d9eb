#include "console/parse_real.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "console/scale_power_of_ten.h"
#include "platform/fpu.h"

namespace repair::console {
namespace {

using platform::Extended;
__extension__ using Uint128 = unsigned __int128;

// (2^64 - 1) / 10, rounded down: below it, m * 10 + 9 stays below 2^64.
constexpr std::uint64_t kExactLimit = 1844674407370955161ULL;
// At the limit itself m * 10 + d reaches 2^64 - 1 with d = 5.
constexpr unsigned kLastExactDigit = 5;
// Below this, m * 10^8 + 99999999 stays below 2^64: a run of up to eight
// digits can be taken in one step.
constexpr std::uint64_t kExactRunLimit = 184467440737ULL;

constexpr Extended kTen = Extended::Make(false, Extended::kBias + 3, 0xA000000000000000ULL);

constexpr std::uint32_t kPowersOfTen[9] = {1,      10,      100,      1000,     10000,
                                           100000, 1000000, 10000000, 100000000};

bool IsDigit(std::uint8_t byte) {
  return static_cast<unsigned>(byte - '0') < 10U;
}

// Eight bytes as one word, the first byte lowest.
std::uint64_t LoadWord(const std::uint8_t* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// How many of the word's bytes, from the first, are decimal digits. A byte
// outside '0'..'9' gets its top bit set by one of the two sums; carries and
// borrows only start at such a byte and only move to later ones, so the first
// flagged byte is the first non-digit.
unsigned LeadingDigits(std::uint64_t word) {
  const std::uint64_t flagged =
      ((word + 0x4646464646464646ULL) | (word - 0x3030303030303030ULL)) & 0x8080808080808080ULL;
  return flagged == 0 ? 8U : static_cast<unsigned>(std::countr_zero(flagged)) / 8U;
}

// The number that the first n (1..8) bytes of the word spell, all digits.
std::uint32_t RunValue(std::uint64_t word, unsigned n) {
  // The later bytes leave at the top; zero digits come in at the front.
  std::uint64_t v = (word - 0x3030303030303030ULL) << (8U * (8U - n));
  v = v * 10 + (v >> 8);  // pairs
  // 100 + 10^6 * 2^32 and 1 + 10^4 * 2^32: pairs to fours to the eight digits.
  v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
       (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
      32;
  return static_cast<std::uint32_t>(v);
}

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
      value_ = platform::FpuFromUint64(exact_);
      wide_ = true;
    }
    platform::FpuState& fpu = platform::CurrentFpu();
    value_ = platform::FpuMultiply(fpu, value_, kTen);
    value_ =
        platform::FpuAdd(fpu, value_, platform::FpuFromInt32(static_cast<std::int32_t>(digit)));
  }

  // n (1..8) digits at once, `word` holding them from its first byte.
  void AppendRun(std::uint64_t word, unsigned n) {
    if (!wide_ && exact_ < kExactRunLimit) [[likely]] {
      exact_ = exact_ * kPowersOfTen[n] + RunValue(word, n);
      return;
    }
    for (unsigned k = 0; k < n; ++k) Append(static_cast<unsigned>((word >> (8 * k)) & 0xFFU) - '0');
  }

  Extended Value() const { return wide_ ? value_ : platform::FpuFromUint64(exact_); }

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
  if (negative) value = platform::FpuNegate(value);  // a zero becomes -0
  return {value, true};
}

// The largest m for which m * 10^n + (10^n - 1) stays below 2^64: a run of n
// digits appended to it keeps every digit step exact.
constexpr std::array<std::uint64_t, 9> kRunLimits = [] {
  std::array<std::uint64_t, 9> limits{};
  for (std::size_t n = 0; n < limits.size(); ++n) {
    const std::uint64_t power = kPowersOfTen[n];
    limits[n] = (~std::uint64_t{0} - (power - 1)) / power;
  }
  return limits;
}();

// The digits from `i` on, into the exact mantissa m; false when m might
// leave the exact range, for the general parser to take over.
[[gnu::always_inline]] inline bool TakeDigits(const std::uint8_t* text, std::uint32_t& i,
                                              std::uint32_t available, std::uint32_t readable,
                                              std::uint64_t& m) {
  while (i + 8 <= readable) {
    const std::uint64_t word = LoadWord(text + i);
    unsigned n = LeadingDigits(word);
    if (n > available - i) n = available - i;
    if (n == 0) return true;
    if (m > kRunLimits[n]) return false;
    m = m * kPowersOfTen[n] + RunValue(word, n);
    i += n;
    if (n < 8) return true;
  }
  for (; i < available && IsDigit(text[i]); ++i) {
    if (m >= kExactLimit) return false;
    m = m * 10 + static_cast<unsigned>(text[i] - '0');
  }
  return true;
}

// How many of the sixteen bytes lo, then hi, are digits from the first on.
inline unsigned LeadingDigits16(std::uint64_t lo, std::uint64_t hi) {
  const unsigned low = LeadingDigits(lo);
  return low < 8 ? low : 8 + LeadingDigits(hi);
}

// The digits, the point and the fraction's digits from `i` on, into m, up to
// the byte that ends them, which must lie before `available`; false hands the
// token to the general path.
[[gnu::always_inline]] inline bool TakeDigitsAndPoint(const std::uint8_t* text, std::uint32_t& i,
                                                      std::uint32_t available,
                                                      std::uint32_t readable, std::uint64_t& m,
                                                      std::uint32_t& fraction_digits) {
  // The usual number has its point within sixteen bytes: then they are taken
  // from two words at once, the point squeezed out, in at most fifteen
  // digits, which an integer holds exactly.
  if (i + 16 <= readable) {
    std::uint64_t lo = LoadWord(text + i);
    std::uint64_t hi = LoadWord(text + i + 8);
    const unsigned whole = LeadingDigits16(lo, hi);
    if (whole < 16) {
      unsigned digits = whole;
      unsigned stop = whole;  // the byte after the number's digits and point
      if (i + whole < available && text[i + whole] == '.') {
        // The bytes after the point move down over it; a zero comes in at the top.
        Uint128 both = (static_cast<Uint128>(hi) << 64) | lo;
        const Uint128 before = (Uint128{1} << (8 * whole)) - 1;
        both = (both & before) | ((both >> 8) & ~before);
        lo = static_cast<std::uint64_t>(both);
        hi = static_cast<std::uint64_t>(both >> 64);
        digits = LeadingDigits16(lo, hi);
        stop = digits + 1;
        fraction_digits = digits - whole;
      }
      // Bytes from `available` on are stale: a number that reaches them may go on.
      if (i + stop >= available) return false;
      if (digits > 8) {
        m = std::uint64_t{RunValue(lo, 8)} * kPowersOfTen[digits - 8] + RunValue(hi, digits - 8);
      } else if (digits > 0) {
        m = RunValue(lo, digits);
      }
      i += stop;
      // Fifteen digits and the point fill both words: the fraction may go on
      // past them, and is taken on from there.
      if (digits == 15 && stop == 16) {
        const std::uint32_t first = i;
        if (!TakeDigits(text, i, available, readable, m) || i == available) return false;
        fraction_digits += i - first;
      }
      return true;
    }
  }
  if (!TakeDigits(text, i, available, readable, m) || i == available) return false;
  if (text[i] == '.') {
    const std::uint32_t first = ++i;
    if (!TakeDigits(text, i, available, readable, m) || i == available) return false;
    fraction_digits = i - first;
  }
  return true;
}

}  // namespace

ScannedReal ScanRealInPlace(const std::uint8_t* text, std::uint32_t available,
                            std::uint32_t readable, std::uint32_t cap) {
  // Each step below reads a byte only after making sure it lies before
  // `available`; reaching it means the token may go on past it.
  std::uint32_t i = 0;
  const bool negative = text[0] == '-';
  if (negative || text[0] == '+') {
    i = 1;
    // A sign alone is no number.
    if (i == available || text[i] <= ' ') return {};
  }
  std::uint64_t m = 0;
  std::uint32_t fraction_digits = 0;
  if (!TakeDigitsAndPoint(text, i, available, readable, m, fraction_digits)) return {};
  std::uint32_t exponent = 0;
  if (text[i] == 'E' || text[i] == 'e') {
    if (++i == available) return {};
    const bool exponent_negative = text[i] == '-';
    if ((exponent_negative || text[i] == '+') && ++i == available) return {};
    if (!IsDigit(text[i])) return {};
    // Counts wrap modulo 2^32, as in Parse.
    for (; i < available && IsDigit(text[i]); ++i)
      exponent = exponent * 10 + static_cast<std::uint32_t>(text[i] - '0');
    if (i == available) return {};
    if (exponent_negative) exponent = 0U - exponent;
  }
  // Only a delimiter ends a number; a longer token is split at the cap.
  if (text[i] > ' ' || i > cap) return {};
  return {i, static_cast<std::int32_t>(exponent - fraction_digits), negative, m};
}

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

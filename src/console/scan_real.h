// The one-pass scan of a number token where it lies, such as in the input
// buffer: the common case of reading, inline in the reader. Its value is
// ParseReal's; any other token goes to the general parser.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/digit_words.h"
#include "console/scale_power_of_ten.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_double_fast.h"
#include "x87/fpu_state.h"

namespace repair::console {

// A number token scanned where it lies, such as in the input buffer, in one
// pass: `available` bytes of data from `text` (text[0] above the blank), of
// which the first `readable` (>= available) may be read. A length of 0 hands
// the token to the general path: it is not a number ending at a delimiter (a
// byte up to the blank) before `available` and within `cap` bytes, or its
// mantissa leaves the integers below 2^64.
struct ScannedReal {
  std::uint32_t length = 0;
  std::int32_t scale = 0;  // the power of ten to apply
  bool negative = false;
  std::uint64_t mantissa = 0;

  // ParseReal's value of the token. May fault with overflow.
  x87::Extended Value() const {
    const x87::Extended value = ScaleByPowerOfTen(x87::FpuFromUint64(mantissa), scale);
    return negative ? x87::FpuNegate(value) : value;  // a zero becomes -0
  }

  // FpuToDouble(fpu, Value()) in one step, where it takes no general step:
  // a mantissa divided by a power of ten of the small table (10^0 for no
  // scale, a division that is exact), rounded twice. False leaves the unit
  // as it was.
  bool StoreFast(x87::FpuState& fpu, std::uint64_t& bits) const {
    if (mantissa == 0 || scale > 0 || scale <= -kSmallPowerCount) return false;
    const auto k = static_cast<std::size_t>(-scale);
    if (!x87::FpuQuotientToDoubleFast(fpu, mantissa, kSmallPowersOfTen[k], kSmallReciprocals[k], bits))
      return false;
    bits |= static_cast<std::uint64_t>(negative) << 63;
    return true;
  }
};

namespace scan_detail {

using digit_words::IsDigit;
using digit_words::kExactLimit;
using digit_words::kPowersOfTen;
using digit_words::kRunLimits;
using digit_words::LeadingDigits;
using digit_words::LeadingDigits16;
using digit_words::LoadWord;
using digit_words::RunValue;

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
        if (whole < 8) {
          const std::uint64_t before = (std::uint64_t{1} << (8 * whole)) - 1;
          lo = (lo & before) | ((lo >> 8) & ~before) | (hi << 56);
          hi >>= 8;
        } else {
          const std::uint64_t before = (std::uint64_t{1} << (8 * (whole - 8))) - 1;
          hi = (hi & before) | ((hi >> 8) & ~before);
        }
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

}  // namespace scan_detail

// `available` bytes of data from `text` (text[0] above the blank), of which
// the first `readable` (>= available) may be read.
[[gnu::always_inline]] inline ScannedReal ScanRealInPlace(const std::uint8_t* text,
                                                          std::uint32_t available,
                                                          std::uint32_t readable,
                                                          std::uint32_t cap) {
  using scan_detail::IsDigit;
  using scan_detail::TakeDigitsAndPoint;
  // Each step below reads a byte only after making sure it lies before
  // `available`; reaching it means the token may go on past it.
  // The sign is a coin toss for varied numbers: counted, not branched on.
  // A sign alone is no number; without a sign text[0] is above the blank.
  const bool negative = text[0] == '-';
  std::uint32_t i = (negative || text[0] == '+') ? 1U : 0U;
  if (i == available || text[i] <= ' ') return {};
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

}  // namespace repair::console

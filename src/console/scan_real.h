// The one scanner of the real-token grammar:
//   [sign] [digits] [. [digits]] [(E|e) [sign] digits]
// in one pass over the token where it lies, as in the input buffer, or over
// a copy of a text. It gives the sign, the mantissa exactly as far as it
// stays below 2^64, where that exactness ended, and the power of ten to
// apply; every conversion starts from what it found (convert_real.h).
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "console/decimal_tables.h"
#include "console/digit_block.h"
#include "console/digit_words.h"
#include "x87/bit_count.h"

namespace repair::console {

enum class RealForm : std::uint8_t {
  kNumber,      // the whole token is a number
  kInvalid,     // the whole token, and it is not a number (I/O code 106)
  kUnfinished,  // the token runs on past the bytes given: scan it again with more
};

struct ScannedReal {
  RealForm form = RealForm::kUnfinished;
  bool negative = false;
  std::uint32_t length = 0;  // the token's bytes, unless kUnfinished
  // The mantissa's digits from the token's start: the digits before
  // `exact_end` make `mantissa` exactly; from the first one that would take
  // it past 2^64 - 1 to `digits_end`, the conversion replays the rounded
  // steps (m := m * 10, m := m + d). For an invalid token, the digits before
  // the byte that made it one.
  std::uint32_t exact_end = 0;
  std::uint32_t digits_end = 0;
  std::int32_t scale = 0;  // the exponent minus the fraction's digit count, modulo 2^32
  std::uint64_t mantissa = 0;
  // Zero digits behind the token's own that pad `mantissa` to sixteen, and
  // that `scale` counts as fraction digits: for a token that ends right
  // after its usual mantissa, which the one-step store divides as it is
  // (convert_real.h). The mantissa is then the token's own times
  // 10^padding and the scale `padding` lower: the same value.
  std::uint32_t padding = 0;

  bool Exact() const { return exact_end == digits_end; }
  // The number the digits before exact_end spell, and the token's power of ten.
  std::uint64_t DigitsValue() const {
    return digit_block_detail::WithoutTrailingZeros(mantissa, padding);
  }
  std::int32_t TokenScale() const {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(scale) + padding);
  }
};

namespace scan_detail {

using digit_block_detail::kBlockBytes;
using digit_words::IsDigit;
using digit_words::kExactLimit;

// exact_end while every digit so far went into the mantissa.
inline constexpr std::uint32_t kStillExact = ~std::uint32_t{0};
// At the limit itself m * 10 + d reaches 2^64 - 1 with d = 5.
inline constexpr unsigned kLastExactDigit = 5;

// The largest m for which m * 10^n + (10^n - 1) stays below 2^64, n = 0..16:
// a run of n digits appended to it keeps every digit step exact.
inline constexpr std::array<std::uint64_t, kBlockBytes + 1> kRunLimits = [] {
  std::array<std::uint64_t, kBlockBytes + 1> limits{};
  for (std::size_t n = 0; n < limits.size(); ++n) {
    const std::uint64_t power = kPowersOfTen[n];
    limits[n] = (~std::uint64_t{0} - (power - 1)) / power;
  }
  return limits;
}();

// The usual mantissa, within one block of sixteen bytes: integer digits,
// point and fraction digits, followed by a byte below `limit` (and, at the
// block's end, by a byte that no digit continues). At most sixteen digits,
// which an integer holds exactly. Where only its fraction runs on past the
// block, the integer digits are taken; otherwise nothing is, unless kTaken.
// Taken, m is padded with `padding` zero digits to sixteen, which
// `fraction_digits` counts as well: the block's number, without the exact
// division that would take them off (WithoutTrailingZeros).
enum class Mantissa : std::uint8_t {
  kTaken,
  kRunsOn,   // its bytes reach `limit`: every byte up to there is the token's
  kInteger,  // its integer digits: the general loop goes on from the point
  kOther,    // a longer one, or none: the general loop's
};
// The bytes from the token's start that it may load: a sign, the block
// after it, and that block one byte further, which takes the point out.
inline constexpr std::uint32_t kUsualMantissaReach = 1 + kBlockBytes + 1;
[[gnu::always_inline]] inline Mantissa TakeUsualMantissa(const std::uint8_t* text, std::uint32_t& i,
                                                         std::uint32_t limit, std::uint64_t& m,
                                                         std::uint32_t& fraction_digits,
                                                         unsigned& padding) {
  const std::uint8_t* const p = text + i;
  const DigitBlock block = DigitBlock::Load(p);
  const unsigned whole = block.LeadingDigits();
  if (whole == kBlockBytes) return Mantissa::kOther;
  unsigned fraction = 0;
  unsigned stop = whole;
  DigitBlock digits = block;
  if (p[whole] == '.') {
    // With the point taken out, the digits that lead are the integer's and
    // the fraction's: all sixteen when the fraction reaches past the block.
    digits = DigitBlock::Joined(block, block.OneFurther(p), whole);
    const unsigned both = digits.LeadingDigits();
    if (both == kBlockBytes) [[unlikely]] {
      if (i + kBlockBytes >= limit) return Mantissa::kRunsOn;
      m = block.Value(whole);
      i += whole;
      return Mantissa::kInteger;
    }
    fraction = both - whole;
    stop = both + 1;
  }
  if (i + stop >= limit) return Mantissa::kRunsOn;
  if (stop == 0) return Mantissa::kOther;  // neither a digit nor a point
  padding = kBlockBytes - whole - fraction;
  m = digits.PaddedValue(whole + fraction);
  i += stop;
  fraction_digits = kBlockBytes - whole;
  return Mantissa::kTaken;
}

// The digit at `i` into m while m * 10 + d stays below 2^64; the first that
// would not marks where exactness ended.
[[gnu::always_inline]] inline void TakeDigit(std::uint64_t& m, std::uint32_t& exact_end,
                                             std::uint32_t i, unsigned digit) {
  if (m < kExactLimit || (m == kExactLimit && digit <= kLastExactDigit)) {
    m = m * 10 + digit;
  } else {
    exact_end = i;
  }
}

// The general loop: the run of digits from `i` on, below `limit`, a block
// at a time; at once while the mantissa stays exact, digit by digit where it
// would not, so that the end of exactness is found, and once that has ended
// only passed over.
[[gnu::always_inline]] inline void TakeDigits(const std::uint8_t* text, std::uint32_t& i,
                                              std::uint32_t limit, std::uint64_t& m,
                                              std::uint32_t& exact_end) {
  for (;;) {
    const DigitBlock block = DigitBlock::Load(text + i);
    unsigned n = block.LeadingDigits();
    if (n > limit - i) n = limit - i;
    if (exact_end == kStillExact) {
      if (m <= kRunLimits[n]) [[likely]] {
        m = m * kPowersOfTen[n] + block.Value(n);
      } else {
        for (unsigned k = 0; k < n && exact_end == kStillExact; ++k)
          TakeDigit(m, exact_end, i + k, text[i + k] - unsigned{'0'});
      }
    }
    i += n;
    if (n < kBlockBytes) return;
  }
}
// The bytes from `limit` on that it may load: a block, loaded at the limit
// at the latest.
inline constexpr std::uint32_t kRunReach = kBlockBytes;

// The exponent from its letter at `i` (E or e) on: [sign] digits, its value
// modulo 2^32, as 32-bit registers counted. True when a digit came.
[[gnu::always_inline]] inline bool TakeExponent(const std::uint8_t* text, std::uint32_t& i,
                                                std::uint32_t limit, std::uint32_t& exponent) {
  ++i;
  const bool negative = i < limit && text[i] == '-';
  if (i < limit && (negative || text[i] == '+')) ++i;
  const bool digits = i < limit && IsDigit(text[i]);
  exponent = 0;
  for (; i < limit && IsDigit(text[i]); ++i)
    exponent = exponent * 10 + static_cast<std::uint32_t>(text[i] - '0');
  if (negative) exponent = 0U - exponent;
  return digits;
}

// The length of a sign that a byte is: 1 for '+' and '-', else 0. One load
// in place of two tests whose results the compiler keeps several copies of.
inline constexpr std::array<std::uint8_t, 256> kSignLengths = [] {
  std::array<std::uint8_t, 256> lengths{};
  lengths['+'] = 1;
  lengths['-'] = 1;
  return lengths;
}();

constexpr bool IsExponentLetter(std::uint8_t byte) {
  return byte == 'E' || byte == 'e';
}

}  // namespace scan_detail

// How far past its `limit` the scan of a token may load bytes, which it
// never takes: every buffer that is scanned keeps this much room behind its
// bytes. A token has a byte below its limit, from which the usual mantissa's
// reach counts; the words of a load reach further (digit_words.h).
inline constexpr std::uint32_t kScanReachPastLimit =
    std::max(scan_detail::kUsualMantissaReach - 1, scan_detail::kRunReach) +
    digit_words::kWordReach;
// How far in front of a token's start the scan may load bytes: only the
// words of a load reach there. Every buffer that is scanned keeps this much
// room in front of its first byte.
inline constexpr std::uint32_t kScanReachBeforeStart = digit_words::kWordReach;

// Scans the token at `text` (text[0] above the blank). It has at most
// `limit` bytes (at least one): a byte up to the blank ends it before; at
// `limit` it ends when `limit_ends` (the token cap, the end of input, or the
// end of a copy), and otherwise runs on into bytes not there yet. Bytes are
// loaded from kScanReachBeforeStart in front of `text` to kScanReachPastLimit
// past `limit`; those outside the token are never taken.
[[gnu::always_inline]] inline ScannedReal ScanReal(const std::uint8_t* text, std::uint32_t limit,
                                                   bool limit_ends) {
  using namespace scan_detail;
  ScannedReal scan;
  // The sign is a coin toss for varied numbers: counted, not branched on.
  scan.negative = text[0] == '-';
  const std::uint32_t sign_length = kSignLengths[text[0]];
  std::uint32_t i = sign_length;
  std::uint64_t m = 0;
  std::uint32_t exact_end = kStillExact;
  std::uint32_t fraction_digits = 0;
  unsigned padding = 0;
  // The usual mantissa from one block, any other by the general loop; then
  // the one ending of both. A mantissa that took a byte is no sign alone.
  bool number = true;
  const Mantissa usual = TakeUsualMantissa(text, i, limit, m, fraction_digits, padding);
  if (usual == Mantissa::kTaken) [[likely]] {
    // The usual token ends right there, with nothing more to test.
    if (text[i] <= ' ') [[likely]] {
      scan.form = RealForm::kNumber;
      scan.length = i;
      scan.exact_end = i;
      scan.digits_end = i;
      scan.scale = static_cast<std::int32_t>(0U - fraction_digits);
      scan.mantissa = m;
      scan.padding = padding;
      return scan;
    }
    // An exponent or more follows: the token's own digits and scale.
    m = digit_block_detail::WithoutTrailingZeros(m, padding);
    fraction_digits -= padding;
    exact_end = i;
  } else {
    // Not there yet: nothing but the token's bytes up to the limit.
    if (usual == Mantissa::kRunsOn && !limit_ends) return scan;
    // The integer digits, unless the block held them.
    if (usual != Mantissa::kInteger) TakeDigits(text, i, limit, m, exact_end);
    if (i < limit && text[i] == '.') {
      const std::uint32_t first = ++i;
      TakeDigits(text, i, limit, m, exact_end);
      fraction_digits = i - first;
    }
    if (exact_end == kStillExact) exact_end = i;
    // A sign alone is no number.
    number = sign_length == 0 || (sign_length < limit && text[sign_length] > ' ');
  }
  scan.mantissa = m;
  scan.digits_end = i;
  scan.exact_end = exact_end;
  // Counts wrap modulo 2^32, as 32-bit registers did.
  std::uint32_t exponent = 0;
  if (i < limit && IsExponentLetter(text[i]))
    number = TakeExponent(text, i, limit, exponent) && number;
  // Only the token's end ends a number; anything else makes the whole token invalid.
  if (i < limit && text[i] > ' ') {
    number = false;
    while (i < limit && text[i] > ' ') ++i;
  }
  if (i == limit && !limit_ends) return scan;  // kUnfinished
  scan.form = number ? RealForm::kNumber : RealForm::kInvalid;
  scan.length = i;
  scan.scale = static_cast<std::int32_t>(exponent - fraction_digits);
  return scan;
}

}  // namespace repair::console

// The one scanner of the real-token grammar:
//   [sign] [digits] [. [digits]] [(E|e) [sign] digits]
// in one pass over the token where it lies, as in the input buffer, or over
// a copy of a text. It gives the sign, the mantissa exactly as far as it
// stays below 2^64, where that exactness ended, and the power of ten to
// apply; every conversion starts from what it found (convert_real.h).
#pragma once

#include <bit>
#include <cstdint>

#include "console/digit_block.h"
#include "console/digit_words.h"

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

  bool Exact() const { return exact_end == digits_end; }
};

namespace scan_detail {

using digit_words::IsDigit;
using digit_words::kExactLimit;
using digit_words::kPowersOfTen;
using digit_words::kRunLimits;
using digit_words::LeadingDigits;
using digit_words::LoadWord;
using digit_words::RunValue;

// exact_end while every digit so far went into the mantissa.
inline constexpr std::uint32_t kStillExact = ~std::uint32_t{0};
// At the limit itself m * 10 + d reaches 2^64 - 1 with d = 5.
inline constexpr unsigned kLastExactDigit = 5;

// The digit at `i` into m while m * 10 + d stays below 2^64; the first that
// would not marks where exactness ended.
[[gnu::always_inline]] inline void TakeDigit(std::uint64_t& m, std::uint32_t& exact_end,
                                             std::uint32_t i, unsigned digit) {
  if (exact_end != kStillExact) return;
  if (m < kExactLimit || (m == kExactLimit && digit <= kLastExactDigit)) {
    m = m * 10 + digit;
  } else {
    exact_end = i;
  }
}

// The run of digits from `i` on, below `limit`: eight at a time where a word
// can be loaded below `readable`, and one at a time where a run would leave
// the exact mantissa, so that its end is found digit by digit.
[[gnu::always_inline]] inline void TakeDigits(const std::uint8_t* text, std::uint32_t& i,
                                              std::uint32_t limit, std::uint32_t readable,
                                              std::uint64_t& m, std::uint32_t& exact_end) {
  while (i + 8 <= readable) {
    const std::uint64_t word = LoadWord(text + i);
    unsigned n = LeadingDigits(word);
    if (n > limit - i) n = limit - i;
    if (n == 0) return;
    if (exact_end == kStillExact && m <= kRunLimits[n]) [[likely]] {
      m = m * kPowersOfTen[n] + RunValue(word, n);
    } else {
      for (unsigned k = 0; k < n; ++k) TakeDigit(m, exact_end, i + k, text[i + k] - unsigned{'0'});
    }
    i += n;
    if (n < 8) return;
  }
  for (; i < limit && IsDigit(text[i]); ++i) TakeDigit(m, exact_end, i, text[i] - unsigned{'0'});
}

// The bytes a short mantissa may look at from its start: two words for the
// integer digits, and two for the fraction's after them and the point. With
// a sign before it, every caller's `readable` holds them (ScanReal).
inline constexpr std::uint32_t kShortMantissaReach = 33;

// A run of fewer than sixteen digits at `p`, words loaded up to p + 16: its
// length and value. False for a longer run.
[[gnu::always_inline]] inline bool ShortRun(const std::uint8_t* p, unsigned& length,
                                            std::uint64_t& value) {
  const std::uint64_t lo = LoadWord(p);
  const std::uint64_t lo_others = digit_words::NonDigitFlags(lo);
  if (lo_others != 0) [[likely]] {
    length = static_cast<unsigned>(std::countr_zero(lo_others)) / 8U;
    value = length == 0 ? 0 : RunValue(lo, length);
    return true;
  }
  const std::uint64_t hi = LoadWord(p + 8);
  const std::uint64_t hi_others = digit_words::NonDigitFlags(hi);
  if (hi_others == 0) return false;
  const unsigned rest = static_cast<unsigned>(std::countr_zero(hi_others)) / 8U;
  length = 8 + rest;
  value =
      std::uint64_t{RunValue(lo, 8)} * kPowersOfTen[rest] + (rest == 0 ? 0 : RunValue(hi, rest));
  return true;
}

// The usual number within one block of sixteen bytes: integer digits, point
// and fraction digits, followed by a byte below `limit` (and, at the block's
// end, by a byte that no digit continues). At most sixteen digits, which an
// integer holds exactly. Nothing is taken unless kTaken.
enum class Mantissa : std::uint8_t {
  kTaken,
  kRunsOn,  // its bytes reach `limit`: every byte up to there is the token's
  kOther,
};
[[gnu::always_inline]] inline Mantissa TakeBlockMantissa(const std::uint8_t* text, std::uint32_t& i,
                                                         std::uint32_t limit, std::uint64_t& m,
                                                         std::uint32_t& fraction_digits) {
  const std::uint8_t* const p = text + i;
  const DigitBlock block = DigitBlock::Load(p);
  // A flag past the block: a run that fills it ends there.
  const std::uint32_t others = block.NonDigits() | (1U << 16);
  const auto whole = static_cast<unsigned>(std::countr_zero(others));
  if (whole == 16) return Mantissa::kOther;
  unsigned fraction = 0;
  unsigned stop = whole;
  DigitBlock digits = block;
  if (p[whole] == '.') {
    fraction = static_cast<unsigned>(std::countr_zero(others >> (whole + 1)));
    stop = whole + 1 + fraction;
    if (stop == 16 && IsDigit(p[16])) return Mantissa::kOther;
    digits = DigitBlock::Joined(block, DigitBlock::Load(p + 1), whole);
  }
  if (i + stop >= limit) return Mantissa::kRunsOn;
  if (stop == 0) return Mantissa::kOther;  // neither a digit nor a point
  m = digits.Value(whole + fraction);
  i += stop;
  fraction_digits = fraction;
  return Mantissa::kTaken;
}

// The usual number: its integer digits, point and fraction digits, at most
// eighteen digits, which an integer holds exactly, and followed by a byte
// below `limit`. Within one block, or else taken as two runs, the integer's
// and the fraction's, each loaded where it starts. Nothing is taken unless
// kTaken.
[[gnu::always_inline]] inline Mantissa TakeShortMantissa(const std::uint8_t* text, std::uint32_t& i,
                                                         std::uint32_t limit, std::uint64_t& m,
                                                         std::uint32_t& fraction_digits) {
  const Mantissa block = TakeBlockMantissa(text, i, limit, m, fraction_digits);
  if (block != Mantissa::kOther) [[likely]]
    return block;
  unsigned whole = 0;
  std::uint64_t value = 0;
  if (!ShortRun(text + i, whole, value)) return Mantissa::kOther;
  unsigned stop = whole;
  unsigned fraction = 0;
  // A byte from `limit` on is only looked at: the last test turns such a
  // run down.
  if (text[i + whole] == '.') {
    std::uint64_t part = 0;
    // 10^18 < 2^64: eighteen digits stay exact.
    if (!ShortRun(text + i + whole + 1, fraction, part) || whole + fraction > 18)
      return Mantissa::kOther;
    value = value * kPowersOfTen[fraction] + part;
    stop = whole + 1 + fraction;
  }
  if (i + stop >= limit) return Mantissa::kRunsOn;
  if (stop == 0) return Mantissa::kOther;
  m = value;
  i += stop;
  fraction_digits = fraction;
  return Mantissa::kTaken;
}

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

constexpr bool IsExponentLetter(std::uint8_t byte) {
  return byte == 'E' || byte == 'e';
}

}  // namespace scan_detail

// The least `readable` of every scan: a short mantissa after a sign.
inline constexpr std::uint32_t kShortMantissaScanRoom = scan_detail::kShortMantissaReach + 1;

// Scans the token at `text` (text[0] above the blank). It has at most
// `limit` bytes: a byte up to the blank ends it before; at `limit` it ends
// when `limit_ends` (the token cap, the end of input, or the end of a copy), and
// otherwise runs on into bytes not there yet. Words are loaded from below
// `readable` (>= limit, and at least kShortMantissaScanRoom) only; the bytes
// from `limit` on are never taken.
[[gnu::always_inline]] inline ScannedReal ScanReal(const std::uint8_t* text, std::uint32_t limit,
                                                   bool limit_ends, std::uint32_t readable) {
  using namespace scan_detail;
  ScannedReal scan;
  // The sign is a coin toss for varied numbers: counted, not branched on.
  scan.negative = text[0] == '-';
  const std::uint32_t sign_length = (scan.negative || text[0] == '+') ? 1U : 0U;
  std::uint32_t i = sign_length;
  std::uint64_t m = 0;
  std::uint32_t exact_end = kStillExact;
  std::uint32_t fraction_digits = 0;
  const Mantissa short_mantissa = TakeShortMantissa(text, i, limit, m, fraction_digits);
  // Not there yet: nothing but the token's bytes up to the limit.
  if (short_mantissa == Mantissa::kRunsOn && !limit_ends) return scan;
  if (short_mantissa == Mantissa::kTaken) {
    // The usual token ends right there: done, with nothing more to test. A
    // mantissa took a byte, so it is no sign alone.
    std::uint32_t end = i;
    std::uint32_t exponent = 0;
    // Or after an exponent.
    if (text[i] <= ' ' || (IsExponentLetter(text[i]) && TakeExponent(text, end, limit, exponent) &&
                           end < limit && text[end] <= ' ')) [[likely]] {
      scan.form = RealForm::kNumber;
      scan.length = end;
      scan.exact_end = i;
      scan.digits_end = i;
      scan.scale = static_cast<std::int32_t>(exponent - fraction_digits);
      scan.mantissa = m;
      return scan;
    }
  } else {
    TakeDigits(text, i, limit, readable, m, exact_end);
    if (i < limit && text[i] == '.') {
      const std::uint32_t first = ++i;
      TakeDigits(text, i, limit, readable, m, exact_end);
      fraction_digits = i - first;
    }
  }
  // A sign alone is no number.
  bool number = sign_length == 0 || (sign_length < limit && text[sign_length] > ' ');
  scan.mantissa = m;
  scan.digits_end = i;
  scan.exact_end = exact_end == kStillExact ? i : exact_end;
  // Counts wrap modulo 2^32, as 32-bit registers did.
  std::uint32_t exponent = 0;
  if (i < limit && IsExponentLetter(text[i]))
    number = TakeExponent(text, i, limit, exponent) && number;
  scan.scale = static_cast<std::int32_t>(exponent - fraction_digits);
  // Only the token's end ends a number; anything else makes the whole token invalid.
  if (i < limit && text[i] > ' ') {
    number = false;
    while (i < limit && text[i] > ' ') ++i;
  }
  if (i == limit && !limit_ends) return scan;  // kUnfinished
  scan.form = number ? RealForm::kNumber : RealForm::kInvalid;
  scan.length = i;
  return scan;
}

}  // namespace repair::console

#include "same_bytes/streams.h"

#include <bit>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string_view>

namespace repair::same_bytes {
namespace {

// splitmix64: a fixed sequence for a seed on every host and compiler, which
// the standard distributions do not promise.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}

  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // Uniform in [low, high].
  long Between(long low, long high) {
    return low + static_cast<long>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }
  bool Percent(unsigned percent) { return Next() % 100 < percent; }
  template <typename T>
  T Pick(std::initializer_list<T> items) {
    return items.begin()[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

// Tokens that read as valid numbers and keep the run going.
constexpr std::string_view kSpecialValues[] = {
    "0",
    "-0",
    ".",
    "-.",
    "+.",
    "e5",
    ".E-3",
    "5.",
    ".5",
    "1E+2",
    "1e02",
    "1e-5",
    "+5",
    "007",
    "0.125",
    "0.375",
    "-1.125",
    "2.675",
    "1.005",
    "0.995",
    "0.015",
    "9.995",
    "99.995",
    "9.996",
    "-0.004",
    "-0.005",
    "1e-300",
    "-1e-300",
    "3.14159",
    "-1234.5678",
    "123456789.987654321",
    "1000000000000000.3",
    "9007199254740993",
    "1e20",
    "1e23",
    "1e35",
    "1e36",
    "1329227995784915725329854470603931648",
    "1329227995784915872903807060280344576",
    "2e36",
    "-4.5e36",
    "1e300",
    "1.26e300",
    "1.5e300",
    "1.7976931348623157e308",
    "1.7976931348623158e308",
    "-1.7976931348623158e308",
    "1e-400",
    "4e-324",
    "5e-324",
    "-5e-324",
    "2e-324",
    "3e-324",
    "2.4703282292062328e-324",
    "2.4703282292062327e-324",
    "2.2250738585072014e-308",
    "2.2250738585072011e-308",
    "-2.2250738585072009e-308",
    "0.1",
    "123456789012345678901234567890",
    "0e9999",
    "1e-5120",
    "-1e-9999",
    "1e-2147483648",
    "1e4294967296",
    "1e4294967297",
    "1e-4294967295",
    "0.00000000000000000000000000001e29",
    "1e1000000000000000000000000",
    "18446744073709551615",
    "18446744073709551616",
    "99999999999999999999",
    "0.000000000000000000000000000000000000000000000000000000000001",
    "4.9406564584124654e-324"};

// Tokens that read as infinities (beyond 10^5119 the scaling gives one without a fault).
constexpr std::string_view kInfinities[] = {"1e5120",  "-1e5120",  "1e9999",
                                            "-1e9999", "0.5e5121", "-12e5200"};

// Valid tokens that end the run: too large for a double at the store, or for
// the extended range while being read.
constexpr std::string_view kOverflowing[] = {"1e400",
                                             "-1e400",
                                             "1.7976931348623159e308",
                                             "-1.7976931348623159e308",
                                             "1e4932",
                                             "1e4933",
                                             "-1e4933",
                                             "1e5000",
                                             "1.2e4932",
                                             "9e5119"};

// Tokens that are not numbers of the kind read.
constexpr std::string_view kInvalidReals[] = {
    "1e",  "1e+",    "1.2.3", "1e5.5", "0x10",  "1,5", "inf",  "nan", "+",
    "-",   "-12.5x", "abc",   "--5",   "1e-",   "e",   "E+",   "5..", "1ee5",
    "$10", "1d5",    "1e5x",  "\x80",  "1\xFF", "+-1", "1\x7F"};
constexpr std::string_view kInvalidIntegers[] = {
    "2147483648", "-2147483649", "$100000000", "$",           "0x",       "+",    "-",
    "--5",        "3.5",         "1e3",        "12abc",       "x",        "0X",   "$G",
    "-$",         "1$",          "0x1g",       "99999999999", "\xC3\xA9", "4\x7F"};

// Blank runs and line ends between tokens; every byte up to 0x20 is a blank
// to the reader, except that only LF ends a line.
std::string Separator(Random& random) {
  switch (random.Below(12)) {
    case 0:
      return "\r\n";
    case 1:
      return "\n";
    case 2:
      return "\t";
    case 3:
      return "  ";
    case 4:
      return std::string(1 + random.Below(6), ' ');
    case 5:
      return " \r\n ";
    case 6:
      return std::string("\0", 1);
    case 7: {
      // A control byte other than LF and Ctrl+Z.
      char byte = static_cast<char>(1 + random.Below(31));
      if (byte == '\n' || byte == 0x1A) byte = '\r';
      return std::string(1, byte);
    }
    default:
      return " ";
  }
}

std::string Digits(Random& random, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('0' + random.Below(10));
  return text;
}

std::string Sign(Random& random, unsigned negative_percent) {
  if (random.Percent(negative_percent)) return "-";
  return random.Percent(5) ? "+" : "";
}

// A double of random bits within an exponent range, printed with 1 to 25
// significant digits (more than 17 exercise the rounding while accumulating).
std::string FromBits(Random& random, unsigned low_exponent, unsigned high_exponent) {
  const std::uint64_t exponent = low_exponent + random.Below(high_exponent - low_exponent + 1);
  const std::uint64_t bits = (random.Next() & 0x800FFFFFFFFFFFFFULL) | (exponent << 52);
  const auto value = std::bit_cast<double>(bits);
  char text[64];
  const int digits = static_cast<int>(1 + random.Below(25));
  if (random.Percent(50)) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
  } else {
    std::snprintf(text, sizeof text, "%.*e", digits - 1, value);
  }
  return text;
}

// Two decimals and a five behind them: ties of the output's rounding, and
// values just beside them.
std::string NearTie(Random& random) {
  // One draw per statement: the operands of + are evaluated in no fixed order.
  std::string text = Sign(random, 40);
  text += std::to_string(random.Below(1000)) + ".";
  text += Digits(random, 2) + "5";
  if (random.Percent(30)) text += random.Pick({"0000000001", "9999999999", "00000000000000001"});
  return text;
}

std::string PlainValue(Random& random) {
  const std::size_t kind = random.Below(6);
  if (kind == 3) return NearTie(random);
  if (kind == 5) return FromBits(random, 1013, 1053);  // about 1e-3 to 1e9
  std::string text = Sign(random, 40);
  switch (kind) {
    case 0:
      text += std::to_string(random.Below(100));
      break;
    case 1:
      text += Digits(random, 1 + random.Below(6)) + ".";
      text += Digits(random, random.Below(8));
      break;
    case 2:
      text += "." + Digits(random, 1 + random.Below(5));
      break;
    default:
      text += Digits(random, 1 + random.Below(3));
      text += random.Pick({"e", "E"});
      text += Sign(random, 50);
      text += std::to_string(random.Below(40));
      break;
  }
  return text;
}

// Values over the whole double range and beyond it, none of them ending the run.
std::string WideValue(Random& random, bool infinities) {
  switch (random.Below(infinities ? 10 : 9)) {
    case 0:
      return std::string(kSpecialValues[random.Below(std::size(kSpecialValues))]);
    // Below the top binade: printed with few digits, a value there could round
    // up past the largest double, and its store would end the run.
    case 1:
      return FromBits(random, 1, 2045);  // any normal double
    case 2:
      return FromBits(random, 0, 0);  // subnormal
    case 3:
      return FromBits(random, 1, 40);  // tiny
    case 4:
      return FromBits(random, 1023 + 120, 1023 + 127);  // about 2^120, the form's switch
    case 5:
      return FromBits(random, 2030, 2045);  // near the top of the range
    case 6: {
      // A long mantissa whose scaling takes the medium and large table steps;
      // at most 10^30 * 10^270, so that it still fits a double.
      std::string text = Sign(random, 40);
      text += Digits(random, 1 + random.Below(30)) + ".";
      text += Digits(random, random.Below(30)) + "e";
      text += random.Percent(50) ? std::to_string(random.Below(271))
                                 : "-" + std::to_string(random.Below(5200));
      return text;
    }
    case 7:
      return NearTie(random);
    case 8:
      return PlainValue(random);
    default:
      return std::string(kInfinities[random.Below(std::size(kInfinities))]);
  }
}

enum class Values { kPlain, kWide, kWideWithInfinities };

std::string Value(Random& random, Values kind) {
  switch (kind) {
    case Values::kPlain:
      return PlainValue(random);
    case Values::kWide:
      return WideValue(random, false);
    case Values::kWideWithInfinities:
      return WideValue(random, true);
  }
  return "0";
}

// A count and its values as a user might type them: the count line (with
// tokens after the count now and then), the values spread over lines, tokens
// after the last value, and the final Enter.
std::string Run(Random& random, long count, Values kind) {
  std::string text = std::to_string(count);
  for (int extra = random.Percent(10) ? 2 : 0; extra > 0; --extra) {
    text += ' ';
    text += PlainValue(random);
  }
  text += random.Percent(70) ? "\r\n" : "\n";
  for (long i = 0; i < count; ++i) {
    text += Value(random, kind);
    text += random.Percent(15) ? std::string(random.Pick({"\r\n", "\n"})) : Separator(random);
  }
  if (random.Percent(10)) text += PlainValue(random) + " " + std::string(kInvalidReals[0]);
  text += "\r\n";
  switch (random.Below(8)) {
    case 0:
      break;  // input ends before the pause
    case 1:
      text += "\n";
      break;
    case 2:
      text += "more text on the last line\r\n";
      break;
    default:
      text += "\r\n";
      break;
  }
  return text;
}

long SmallCount(Random& random) {
  return random.Percent(90) ? random.Between(1, 40) : random.Between(41, 400);
}

// Streams written out by hand: the worked examples and the edge cases of the
// reader, the store, the pass and the format.
void AddFixed(std::vector<Stream>& streams) {
  const std::string_view cases[] = {
      "3\r\n-1 2 -4\r\n\r\n",
      "4\r\n4 -2 -6 8\r\n\r\n",
      "3\r\n-1 -1 -1\r\n\r\n",
      "1\r\n-5\r\n\r\n",
      "2 5 6\r\n1 -3\r\n\r\n",
      "3\r\n1.5 -0.25 2\r\n\r\n",
      "",
      "\r\n",
      "3",
      "3\r\n",
      "0\r\n\r\n\r\n",
      "-1\r\n\r\n\r\n",
      "-2\r\n\r\n\r\n",
      "-3\r\n1 2 3\r\n\r\n",
      "3 -1 2 -4\r\n5\r\n6\r\n7\r\n\r\n",
      "  \t\r\n\r\n  42  17\r\n1\r\n",
      "5\r6\n1 2 3 4 5\n\n",
      "12\03234\r\n",  // 12, Ctrl+Z, 34
      "2\r\n1\x1A 2\r\n\r\n",
      "\x1A",
      "00000000000000000000000000000000007\r\n\r\n\r\n",
      "3\r\n1 2 3 4 5 6\r\n\r\n",
      "2\r\n-0 -5\r\n\r\n",
      "3\r\n1e308 -1 1e308\r\n\r\n",
      "3\r\n-1e308 -1 -1e308\r\n\r\n",
      "3\r\n1e9999 -1 -1e9999\r\n\r\n",
      "3\r\n-1e9999 -1 1e9999\r\n\r\n",
      "3\r\n1e9999 -1 5\r\n\r\n",
      "3\r\n5 -1 -1e9999\r\n\r\n",
      "2\r\n-1e9999 -1e9999\r\n\r\n",
      "1\r\n-1e9999\r\n\r\n",
      "4\r\n1e5120 -2 -1e5120 -3\r\n\r\n",
      "2\r\n1e400 5\r\n\r\n",
      "2\r\n-1e400 5\r\n\r\n",
      "1\r\n1e4933\r\n\r\n",
      "1\r\n1.7976931348623158e308\r\n\r\n",
      "1\r\n1.7976931348623159e308\r\n\r\n",
      "3\r\n1e-400 4e-324 -5e-324\r\n\r\n",
      "2\r\n1234567890123456789012345678901234567890123456789012345678901234567890 1\r\n\r\n",
      "268435453\r\n1 2\r\n\r\n",
      "268435454\r\n1 2\r\n\r\n",
      "2147483645\r\n\r\n",
      "2147483646\r\n\r\n",
      "2147483647\r\n\r\n",
      "-2147483648\r\n\r\n",
      "$FFFFFFFF\r\n\r\n\r\n",
      "$FFFFFFFE\r\n\r\n\r\n",
      "$80000000\r\n\r\n",
      "-$FFFFFFFD\r\n7 -8 9\r\n\r\n",
      "$1A\r\n",
      "x1a\r\n1\r\n",
      "X1A 2\r\n",
      "0x3\r\n1 -2 3\r\n\r\n",
      "0X3\r\n1 -2 3\r\n\r\n",
      "-$10\r\n\r\n\r\n",
      "abc\r\n",
      "3\r\n1 abc 2\r\n\r\n",
      "3\r\n1 2 -12.5x\r\n\r\n",
      "3\r\n1 2 -\r\n\r\n",
      "2\r\n\x80 1\r\n\r\n",
      "1\r\n-1e-2147483648\r\n\r\n",
      "4\r\n1e36 -1 2e36 -4.5e36\r\n\r\n",
      "3\r\n1e300 -1.26e300 1.5e300\r\n\r\n",
      "5\r\n0.995 -0.015 2.675 -1.005 9.995\r\n\r\n",
  };
  for (const std::string_view bytes : cases) streams.push_back({"fixed", std::string(bytes)});
  // 80 digits: the first 64 are one token, the other 16 go with the rest of the line.
  std::string digits;
  for (int i = 0; i < 8; ++i) digits += "1234567890";
  streams.push_back({"fixed", "1\r\n" + digits + "\r\n\r\n"});
  // Output longer than one buffer: values whose texts cross the 128-byte marks.
  std::string long_output = "60\r\n";
  for (int i = 0; i < 60; ++i) long_output += (i % 3 == 1) ? "-1 " : "123456.789 ";
  streams.push_back({"fixed", long_output + "\r\n\r\n"});
}

std::string InvalidToken(Random& random, bool integer) {
  if (random.Percent(20)) {
    // Random token bytes, 0x21 to 0xFF.
    std::string text;
    for (std::size_t i = 0, n = 1 + random.Below(12); i < n; ++i) {
      text += static_cast<char>(0x21 + random.Below(0xFF - 0x21 + 1));
    }
    if (text.find('\x1A') != std::string::npos) text = "?";
    return text;
  }
  if (integer) return std::string(kInvalidIntegers[random.Below(std::size(kInvalidIntegers))]);
  return std::string(kInvalidReals[random.Below(std::size(kInvalidReals))]);
}

// A count in one of the integer forms: signs, leading zeros, hexadecimal
// prefixes, values beside the limits. Large counts only where the array is
// refused, so no run prints millions of zeros.
std::string CountToken(Random& random, long& count) {
  switch (random.Below(8)) {
    case 0: {
      count = random.Between(0, 60);
      char text[16];
      std::snprintf(text, sizeof text, "%s%lX", random.Pick({"$", "x", "X", "0x", "0X"}), count);
      return text;
    }
    case 1:
      count = random.Between(-3, 5);
      return (count < 0 ? "-" : "+") + std::to_string(count < 0 ? -count : count);
    case 2:
      count = random.Between(0, 30);
      return std::string(random.Below(30), '0') + std::to_string(count);
    case 3: {
      // Negative hexadecimal: -$3 is -3, $FFFFFFFD is -3 too.
      count = -random.Between(1, 4);
      char text[16];
      if (random.Percent(50)) {
        std::snprintf(text, sizeof text, "-$%lX", -count);
      } else {
        std::snprintf(text, sizeof text, "$%lX", 0x100000000L + count);
      }
      return text;
    }
    case 4: {
      count = -1;
      const long value =
          random.Pick({268435453L, 268435454L, 268435455L, 300000000L, 1000000000L, 2147483645L,
                       2147483646L, 2147483647L, -3L, -1000L, -2147483647L, -2147483648L});
      return std::to_string(value);
    }
    case 5:
      count = 0;
      return InvalidToken(random, true);
    case 6: {
      // Leading zeros never count against the hexadecimal limit.
      count = random.Between(1, 9);
      return "$" + std::string(random.Below(25), '0') + std::to_string(count);
    }
    default:
      count = random.Between(1, 20);
      return std::to_string(count);
  }
}

// A stream of `prefix`, padded with blanks or separators so that `token`
// starts `before` bytes ahead of a multiple of 128, then `token`.
std::string PlaceAcrossRefill(Random& random, std::string prefix, std::size_t before,
                              const std::string& token) {
  std::size_t target = 128;
  while (target < prefix.size() + before + 1) target += 128;
  const std::size_t start = target - before;
  while (prefix.size() < start) prefix += random.Percent(80) ? ' ' : '\t';
  return prefix + token;
}

std::string LongToken(Random& random, std::size_t length) {
  std::string token = Sign(random, 40);
  switch (random.Below(3)) {
    case 0:
      token += Digits(random, length);
      break;
    case 1: {
      const std::size_t point = random.Below(length + 1);
      token += Digits(random, point) + ".";
      token += Digits(random, length - point);
      break;
    }
    default:
      token += "0." + std::string(length / 2, '0');
      token += Digits(random, length - length / 2) + "e";
      token += std::to_string(random.Below(320));
      break;
  }
  return token;
}

}  // namespace

std::vector<Stream> MakeStreams(std::uint64_t seed) {
  Random random(seed);
  std::vector<Stream> streams;
  AddFixed(streams);

  for (int i = 0; i < 1400; ++i) {
    streams.push_back({"plain", Run(random, SmallCount(random), Values::kPlain)});
  }
  for (int i = 0; i < 700; ++i) {
    streams.push_back({"wide", Run(random, SmallCount(random), Values::kWide)});
  }
  // Infinities next to negatives: the mean is the infinity, or invalid for
  // infinities of both signs.
  for (int i = 0; i < 200; ++i) {
    std::string text = std::to_string(random.Between(2, 8)) + "\r\n";
    for (int v = 0; v < 8; ++v) {
      text += random.Percent(45)
                  ? std::string(kInfinities[random.Below(std::size(kInfinities))])
                  : random.Pick({std::string("-1"), std::string("-1e308"), std::string("-5e-324"),
                                 std::string("2"), PlainValue(random)});
      text += " ";
    }
    streams.push_back({"infinities", text + "\r\n\r\n"});
  }
  // A token that ends the run, as the count or as one of the values.
  for (int i = 0; i < 350; ++i) {
    const long count = SmallCount(random);
    std::string text = Run(random, count, Values::kPlain);
    const bool in_count = random.Percent(25);
    const std::string bad = in_count || random.Percent(70)
                                ? InvalidToken(random, in_count)
                                : std::string(kOverflowing[random.Below(std::size(kOverflowing))]);
    if (in_count) {
      text.replace(0, text.find_first_of("\r\n"), bad);
    } else {
      // Replace the k-th value token of the value lines.
      const std::size_t body = text.find('\n') + 1;
      std::size_t at = body;
      for (long k = static_cast<long>(random.Below(static_cast<std::size_t>(count))); k >= 0; --k) {
        while (at < text.size() && static_cast<unsigned char>(text[at]) <= 0x20) ++at;
        if (k == 0) break;
        while (at < text.size() && static_cast<unsigned char>(text[at]) > 0x20) ++at;
      }
      std::size_t end = at;
      while (end < text.size() && static_cast<unsigned char>(text[end]) > 0x20) ++end;
      text.replace(at, end - at, bad);
    }
    streams.push_back({"ending", text});
  }
  // The input ends anywhere: between tokens, inside one, before the pause.
  for (int i = 0; i < 350; ++i) {
    const std::string text =
        Run(random, SmallCount(random), random.Percent(50) ? Values::kPlain : Values::kWide);
    streams.push_back({"truncated", text.substr(0, random.Below(text.size()))});
  }
  // Ctrl+Z anywhere: the final end of input, whatever follows it.
  for (int i = 0; i < 200; ++i) {
    std::string text = Run(random, SmallCount(random), Values::kPlain);
    text.insert(random.Below(text.size() + 1), 1, '\x1A');
    streams.push_back({"ctrl-z", text});
  }
  // Tokens of 1 to 70 bytes (64 is the cap of a real) across a refill of the
  // 128-byte input buffer, values and counts.
  for (int i = 0; i < 500; ++i) {
    const std::size_t length = 1 + random.Below(70);
    const std::string token = LongToken(random, length);
    const std::size_t before = random.Below(token.size() + 1);
    const long count = random.Between(1, 12);
    std::string prefix = std::to_string(count) + "\r\n";
    for (long v = 0, n = static_cast<long>(random.Below(static_cast<std::size_t>(count))); v < n;
         ++v) {
      prefix += PlainValue(random);
      prefix += Separator(random);
    }
    std::string text = PlaceAcrossRefill(random, prefix, before, token);
    for (int v = 0; v < 12; ++v) {
      text += ' ';
      text += PlainValue(random);
    }
    streams.push_back({"refill", text + "\r\n\r\n"});
  }
  for (int i = 0; i < 100; ++i) {
    long count = 0;
    const std::string token = CountToken(random, count);
    std::string text =
        PlaceAcrossRefill(random, "", random.Below(token.size() + 1), token) + "\r\n";
    for (int v = 0; v < 30; ++v) text += PlainValue(random) + " ";
    streams.push_back({"refill-count", text + "\r\n\r\n"});
  }
  // Counts in every integer form.
  for (int i = 0; i < 250; ++i) {
    long count = 0;
    std::string text = CountToken(random, count);
    text += Separator(random) + "\r\n";
    for (long v = 0; v < (count > 0 ? count : 2); ++v) text += PlainValue(random) + " ";
    streams.push_back({"count", text + "\r\n\r\n"});
  }

  // A million values in one run.
  constexpr long kMillion = 1000000;
  std::string million = std::to_string(kMillion) + "\r\n";
  million.reserve(16 * kMillion);
  for (long i = 0; i < kMillion; ++i) {
    million += random.Percent(80) ? PlainValue(random) : WideValue(random, false);
    million += (i % 10 == 9) ? "\r\n" : " ";
  }
  streams.push_back({"million", million + "\r\n\r\n"});
  return streams;
}

}  // namespace repair::same_bytes

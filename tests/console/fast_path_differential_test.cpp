// The fast number paths against plain references written from the steps
// themselves (support/reference_steps.h). Random tokens and values of the
// hard classes, all 80 bits, the exact text and the fault compared.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "console/decimal_tables.h"
#include "console/direct_rounding.h"
#include "console/format_fixed.h"
#include "console/parse_real.h"
#include "console/pending_io_error.h"
#include "console/scale_power_of_ten.h"
#include "console/scale_power_of_ten_tables.h"
#include "fpu_fixture.h"
#include "support/random_cases.h"
#include "support/reference_steps.h"
#include "x87/fpu.h"
#include "x87/fpu_fused.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"

namespace repair::console {
namespace {

using testing::FaultCaught;
using testing::ReferenceFormat;
using testing::ReferenceParse;
using testing::ReferenceScale;
using x87::Extended;

constexpr int kRandomCases = test_support::RandomCases(1000000);

constexpr std::uint16_t kProgramControlWord = 0x1332;
constexpr std::uint16_t kAllMasked = 0x137F;
// ReadRealStored, and the caller's store where it left that to the caller:
// the cell's bits.
std::uint64_t ReadStoredBits(ConsoleInput& input) {
  std::uint64_t bits = 0;
  Extended value;
  if (!ReadRealStored(input, x87::CurrentFpu(), bits, value))
    bits = x87::FpuToDouble(x87::CurrentFpu(), value);
  return bits;
}

// FormatFixedInPlace, where the unit allows it, either gives `want` (and
// what the unit then holds is checked by the caller) or declines with the
// unit as it was; it writes nothing from its room on. True when it gave the
// text.
bool FormatsInPlaceAs(Extended value, std::int32_t width, std::int32_t decimals,
                      const std::string& want) {
  x87::FpuState& fpu = x87::CurrentFpu();
  const std::uint16_t status = fpu.status;
  char room[kInPlaceFixedRoom + 16];
  std::memset(room, '#', sizeof room);
  char* end = room;
  const bool taken =
      DirectRoundingAllowed(fpu) &&
      FormatFixedInPlace(value.sign(), x87::FpuAbs(value), width, decimals, room, end);
  const auto length = static_cast<std::size_t>(end - room);
  EXPECT_EQ(std::string(room + kInPlaceFixedRoom, 16), std::string(16, '#'))
      << "written past the room: " << want;
  if (!taken) {
    EXPECT_EQ(fpu.status, status) << want;
    return false;
  }
  EXPECT_EQ(std::string(room, length), want)
      << std::hex << value.sign_exponent << " " << value.significand << std::dec << " width "
      << width << " decimals " << decimals;
  return true;
}

class FastPathDifferential : public testing::FpuTest {
 protected:
  std::mt19937_64 random_{20261222};
  std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }
  void Digits(std::string& out, std::uint64_t count) {
    for (std::uint64_t i = 0; i < count; ++i) out += static_cast<char>('0' + Below(10));
  }

  // Mixed lengths and forms, weighted to the hard classes.
  std::string Token() {
    std::string t;
    if (Below(20) == 0) t += ' ';
    if (Below(3) == 0) t += Below(2) == 0 ? '-' : '+';
    switch (Below(8)) {
      case 0: {  // around 2^64: 1844674407370955161x and 2^64 - 1 .. 2^64 + 9
        static const char* const kNear[] = {"1844674407370955161", "18446744073709551615",
                                            "18446744073709551616", "9999999999999999999"};
        t += kNear[Below(4)];
        Digits(t, Below(3));
        break;
      }
      case 1:
        Digits(t, 19 + Below(3));
        break;  // 19 to 21 digits
      case 2:
        t += "0000000000";
        Digits(t, Below(12));
        break;  // leading zeros
      default:
        Digits(t, Below(12));
        break;
    }
    if (Below(4) != 0) {
      t += '.';
      Digits(t, Below(4) == 0 ? Below(40) : Below(10));  // long fraction parts too
    }
    if (Below(4) == 0) {
      t += Below(2) == 0 ? 'e' : 'E';
      if (Below(2) == 0) t += Below(2) == 0 ? '-' : '+';
      static const char* const kExponents[] = {"4931",       "4932",       "4933", "4950",
                                               "5119",       "5120",       "4951", "4970",
                                               "2147483648", "4294967297", "0"};
      if (Below(3) == 0)
        t += kExponents[Below(11)];
      else
        Digits(t, 1 + Below(4));
    }
    if (Below(40) == 0)
      t.insert(static_cast<std::size_t>(Below(t.size() + 1)), 1,
               "x.e-+,\x80"[Below(7)]);  // invalid bytes
    if (t.size() > kRealTokenCap) t.resize(kRealTokenCap);
    return t;
  }

  struct Outcome {
    ParsedReal parsed;
    bool faulted = false;
    std::uint32_t code = 0;
    std::uint16_t status = 0;
  };
  template <typename Parse>
  Outcome Run(std::uint16_t control, Parse parse) {
    x87::ResetFpu(x87::CurrentFpu(), control);
    Outcome outcome;
    try {
      outcome.parsed = parse();
    } catch (const FaultCaught& fault) {
      outcome.faulted = true;
      outcome.code = fault.condition;
    }
    outcome.status = x87::CurrentFpu().status;
    return outcome;
  }

  // Reads up to 40 numbers from `got` with ReadReal and from a copy by
  // skipping, collecting the token and parsing the copy: same bits, code,
  // fault, flags and read position. With `stored`, ReadRealStored and the
  // reference's value stored into a double, whose bits go into the significand.
  void ExpectReadsAsCollected(ConsoleInput got, std::uint16_t control, const std::string& stream,
                              bool stored = false) {
    ConsoleInput want = got;
    const auto store = [&](Extended value) {
      return stored ? Extended{x87::FpuToDoubleGeneral(x87::CurrentFpu(), value), 0} : value;
    };
    for (int token = 0; token < 40; ++token) {
      // The reference stops before the final delimiter: past it a refill would follow.
      std::uint32_t next = want.position;
      while (next < want.end && want.buffer[next] <= 0x20 && want.buffer[next] != 0x1A) ++next;
      if (next + 1 >= want.end) break;
      PendingIoError() = 0;
      const Outcome reference = Run(control, [&] {
        if (SkipBlanks(want)) return ParsedReal{store(Extended{}), true};
        std::uint8_t text[kRealTokenCap + 1] = {};
        const std::uint32_t length = ReadToken(want, text, kRealTokenCap);
        const ParsedReal parsed =
            ReferenceParse(std::string(reinterpret_cast<const char*>(text), length));
        if (!parsed.valid) PendingIoError() = kIoInvalidNumber;
        return ParsedReal{store(parsed.value), parsed.valid};
      });
      const std::int32_t want_code = PendingIoError();
      PendingIoError() = 0;
      const Outcome fast = Run(control, [&] {
        if (!stored) return ParsedReal{ReadReal(got), true};
        return ParsedReal{Extended{ReadStoredBits(got), 0}, true};
      });
      ASSERT_EQ(PendingIoError(), want_code) << stream;
      ASSERT_EQ(got.position, want.position) << stream;
      ASSERT_EQ(fast.faulted, reference.faulted) << stream;
      ASSERT_EQ(fast.code, reference.code) << stream;
      ASSERT_EQ(fast.status, reference.status) << stream;
      if (reference.faulted) break;
      ASSERT_EQ(fast.parsed.value, reference.parsed.value) << stream << " at " << want.position;
    }
    PendingIoError() = 0;
  }
};

TEST_F(FastPathDifferential, ParseRealGivesTheDigitByDigitBitsFaultsAndFlags) {
  for (int n = 0; n < kRandomCases; ++n) {
    const std::string token = Token();
    const std::uint16_t control = n % 4 == 0 ? kAllMasked : kProgramControlWord;
    const Outcome want = Run(control, [&] { return ReferenceParse(token); });
    const Outcome got = Run(control, [&] { return ParseReal(token); });
    for (const Outcome* o : {&got}) {
      ASSERT_EQ(o->faulted, want.faulted) << token;
      ASSERT_EQ(o->code, want.code) << token;
      ASSERT_EQ(o->status, want.status) << token;
      if (want.faulted) continue;
      ASSERT_EQ(o->parsed.valid, want.parsed.valid) << token;
      ASSERT_EQ(o->parsed.value, want.parsed.value)
          << token << ": " << std::hex << o->parsed.value.sign_exponent << " "
          << o->parsed.value.significand << " instead of " << want.parsed.value.sign_exponent << " "
          << want.parsed.value.significand;
    }
  }
}

// ReadReal on tokens that lie whole in the buffer, taken where they lie,
// against skipping, collecting the token (at most 64 bytes) and parsing the
// copy digit by digit: same bits, code, fault, flags and read position. Bytes after the
// buffer's end are digits, so that a look past it would show.
TEST_F(FastPathDifferential, ReadRealInTheBufferGivesTheCollectedTokensResult) {
  static const char kDelimiters[] = {' ', '\t', '\n', '\r', '\0', '\x01'};
  for (int n = 0; n < kRandomCases / 4; ++n) {
    ConsoleInput got;
    got.open = true;
    std::memset(got.buffer, '7', sizeof got.buffer);
    std::string stream;
    while (stream.size() < kInputBufferSize) {
      stream.append(static_cast<std::size_t>(1 + Below(2)), kDelimiters[Below(sizeof kDelimiters)]);
      if (Below(16) == 0) {
        Digits(stream, 60 + Below(12));  // around the cap
      } else {
        stream += Token();
      }
    }
    // Ends at a delimiter (0x1A now and then) before the buffer's end, so that no refill follows.
    const auto end = static_cast<std::size_t>(kInputBufferSize - Below(20));
    stream.resize(end);
    stream.back() = Below(8) == 0 ? '\x1A' : ' ';
    std::memcpy(got.buffer, stream.data(), end);
    got.end = static_cast<std::uint32_t>(end);
    const std::uint16_t control = n % 4 == 0 ? kAllMasked : kProgramControlWord;
    ExpectReadsAsCollected(got, control, stream);
    ExpectReadsAsCollected(got, control, stream, true);
    if (HasFatalFailure()) return;
  }
  PendingIoError() = 0;
}

TEST_F(FastPathDifferential, FormatFixedGivesTheReferenceText) {
  x87::ResetFpu(x87::CurrentFpu(), kProgramControlWord);
  x87::FpuState& fpu = x87::CurrentFpu();
  int in_place = 0;
  for (int n = 0; n < kRandomCases; ++n) {
    Extended value;
    switch (n % 4) {
      case 0: {  // a double, as the driver prints them; NaNs quiet, as no cell holds a signalling
                 // one
        std::uint64_t bits = random_();
        if (((bits >> 52) & 0x7FF) == 0x7FF) bits |= std::uint64_t{1} << 51;
        value = x87::FpuFromDouble(fpu, bits);
        break;
      }
      case 1: {  // magnitudes the benchmark and users meet: 1e-4 to 1e20
        value = Extended::Make(Below(2) != 0,
                               static_cast<std::uint16_t>(Extended::kBias - 14 + Below(80)),
                               Extended::kIntegerBit | random_());
        break;
      }
      case 2: {  // ties at the second decimal and near them: k/8 and neighbours
        const std::uint64_t eighths = Below(1U << 20);
        value = x87::FpuDivide(fpu, x87::FpuFromUint64(eighths), x87::FpuFromInt32(8));
        if (Below(2) != 0 && eighths != 0) value.significand += Below(3) - 1;
        break;
      }
      default:  // any extended encoding at all
        value = Extended{random_(), static_cast<std::uint16_t>(random_())};
        break;
    }
    const std::int32_t width = Below(8) == 0 ? static_cast<std::int32_t>(Below(300))
                                             : static_cast<std::int32_t>(Below(12));
    const std::int32_t decimals = n % 2 == 0       ? 2
                                  : Below(10) == 0 ? static_cast<std::int32_t>(Below(240)) - 1
                                                   : static_cast<std::int32_t>(Below(20)) - 1;
    FixedText text;
    const std::uint32_t length = FormatFixed(value, width, decimals, text);
    const std::string want = ReferenceFormat(value, width, decimals);
    ASSERT_EQ(std::string(text.data(), length), want)
        << std::hex << value.sign_exponent << " " << value.significand << std::dec << " width "
        << width << " decimals " << decimals;
    if (FormatsInPlaceAs(value, width, decimals, want)) ++in_place;
    if (HasFailure()) return;
  }
  // The driver's own case, two decimals at width 0, is nearly always taken in place.
  EXPECT_GT(in_place, kRandomCases / 4);
}

// Values whose last printed decimal sits on or near a tie, for 0 to 4
// decimals: t = value * 10^decimals is n + 1/2 + f, f mostly 0 and otherwise
// up to 1/32 either way, then up to 2^10 units of the last place apart, as
// extended values and as doubles. The direct form's band is some 2^7 units
// wide, so both of its edges are met. Text and the flags left on the unit
// must be those of the steps, with the precision flag raised beforehand or not.
TEST_F(FastPathDifferential, FormatFixedAgreesWithTheStepsNearTheRoundingPlace) {
  x87::ResetFpu(x87::CurrentFpu(), kProgramControlWord);
  x87::FpuState& fpu = x87::CurrentFpu();
  for (int n = 0; n < kRandomCases; ++n) {
    const auto decimals = static_cast<std::int32_t>(Below(5));
    const std::uint64_t whole = Below(std::uint64_t{10} << Below(50));  // up to about 1.1e16
    // (2 * whole + 1) * 256 + offset stays below 2^64; offset / 512 up to 1/32.
    const std::int64_t offset = Below(4) == 0 ? static_cast<std::int64_t>(Below(33)) - 16 : 0;
    const std::uint64_t numerator =
        static_cast<std::uint64_t>(static_cast<std::int64_t>((2 * whole + 1) * 256) + offset);
    Extended divisor = x87::FpuFromInt32(512);
    for (std::int32_t k = 0; k < decimals; ++k)
      divisor = x87::FpuMultiply(fpu, divisor, x87::FpuFromInt32(10));
    Extended value = x87::FpuDivide(fpu, x87::FpuFromUint64(numerator), divisor);
    // A few units either way, or up to 2^10, where the integer bit survives it.
    const std::uint64_t spread = std::uint64_t{1} << (Below(2) == 0 ? 1 : Below(11));
    if (value.significand - Extended::kIntegerBit - spread < Extended::kIntegerBit - 2 * spread)
      value.significand += Below(2 * spread + 1) - spread;
    if (Below(2) != 0) value = x87::FpuFromDouble(fpu, x87::FpuToDouble(fpu, value));
    if (Below(2) != 0) value = x87::FpuNegate(value);
    const std::int32_t width = static_cast<std::int32_t>(Below(24));

    const std::uint16_t before = Below(4) == 0 ? 0 : x87::kExPrecision;
    fpu.status = before;
    FixedText text;
    const std::uint32_t length = FormatFixed(value, width, decimals, text);
    const std::uint16_t fast_status = fpu.status;
    fpu.status = before;
    const std::string want = ReferenceFormat(value, width, decimals);
    ASSERT_EQ(std::string(text.data(), length), want)
        << std::hex << value.sign_exponent << " " << value.significand << std::dec << " width "
        << width << " decimals " << decimals;
    ASSERT_EQ(fast_status, fpu.status) << want;
    fpu.status = before;
    if (FormatsInPlaceAs(value, width, decimals, want)) {
      ASSERT_EQ(fpu.status, before)
          << "in place: " << want;  // taken only where the steps raise nothing new
    }
    if (HasFailure()) return;
  }
}

// Streams the random ones seldom meet: numbers longer than the cap that
// still have an exact mantissa (leading zeros), numbers ending right at the
// cap, signs and points alone, and exponents without digits.
TEST_F(FastPathDifferential, ReadRealInTheBufferTakesTheCapAndTheOddFormsAsCollected) {
  // prefix, `count` zeros, suffix.
  const auto zeros = [](const char* prefix, std::size_t count, const char* suffix) {
    std::string stream = prefix;
    stream.append(count, '0');
    stream += suffix;
    return stream;
  };
  const std::string streams[] = {
      zeros(" ", 70, "1 5 "),
      zeros(" 0.", 61, "5 7 "),   // 64 bytes
      zeros(" 0.", 62, "5 7 "),   // 65 bytes: split at the cap
      zeros(" ", 63, "9 7 "),     // 64 bytes
      zeros(" ", 64, "9 7 "),     // 65 bytes
      zeros(" -", 62, "8e1 7 "),  // 66 bytes
      " - + -. +. . 1e 1e+ 2E- 3e7x 7 ",
      " 1e4294967297 -0 -0.0e-99999 7 ",
  };
  for (const std::string& stream : streams) {
    for (const std::uint16_t control : {kProgramControlWord, kAllMasked}) {
      ConsoleInput got;
      got.open = true;
      std::memset(got.buffer, '7', sizeof got.buffer);
      std::memcpy(got.buffer, stream.data(), stream.size());
      got.end = static_cast<std::uint32_t>(stream.size());
      ExpectReadsAsCollected(got, control, stream);
      ExpectReadsAsCollected(got, control, stream, true);
      if (HasFatalFailure()) return;
    }
  }
}

// Tokens that run on past the buffer's end are carried to its front across
// the refill and scanned there: ReadRealStored on a pipe that delivers at most 128 bytes
// a read, against each token parsed digit by digit and stored: same bits,
// code, fault and flags, token after token.
TEST_F(FastPathDifferential, ReadRealAcrossRefillsGivesTheDigitByDigitResult) {
  for (int n = 0; n < 20000; ++n) {
    std::vector<std::string> tokens;
    std::string stream;
    while (stream.size() < std::size_t{3} * kInputBufferSize) {
      tokens.push_back(Token());
      // A token with a blank or nothing at all is no token of a stream.
      while (tokens.back().empty() || tokens.back().find(' ') != std::string::npos)
        tokens.back() = Token();
      stream += tokens.back();
      stream += Below(4) == 0 ? "\r\n" : " ";
    }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], stream.data(), stream.size()), static_cast<ssize_t>(stream.size()));
    close(fds[1]);
    ConsoleInput got;
    got.open = true;
    got.handle = fds[0];
    const std::uint16_t control = n % 4 == 0 ? kAllMasked : kProgramControlWord;
    for (const std::string& token : tokens) {
      PendingIoError() = 0;
      const Outcome want = Run(control, [&] {
        const ParsedReal parsed = ReferenceParse(token);
        if (!parsed.valid) PendingIoError() = kIoInvalidNumber;
        return ParsedReal{Extended{x87::FpuToDoubleGeneral(x87::CurrentFpu(), parsed.value), 0},
                          parsed.valid};
      });
      const std::int32_t want_code = PendingIoError();
      PendingIoError() = 0;
      const Outcome fast = Run(control, [&] {
        return ParsedReal{Extended{ReadStoredBits(got), 0}, true};
      });
      ASSERT_EQ(PendingIoError(), want_code) << token;
      ASSERT_EQ(fast.faulted, want.faulted) << token;
      ASSERT_EQ(fast.code, want.code) << token;
      ASSERT_EQ(fast.status, want.status) << token;
      if (want.faulted) break;
      ASSERT_EQ(fast.parsed.value, want.parsed.value) << token;
    }
    close(fds[0]);
    PendingIoError() = 0;
  }
}

// The unit's operations, whose common case is inline, against their general
// forms alone, and the fused steps against the operations they fuse: same
// bits, same flags, same fault, under the program's word, with everything
// masked, and with everything unmasked (so that a merely inexact result must
// leave the inline case too).
class FpuInlineDifferential : public FastPathDifferential {
 protected:
  struct Effect {
    std::uint64_t significand = 0;
    std::uint16_t sign_exponent = 0;
    std::uint16_t status = 0;
    bool faulted = false;
    std::uint32_t code = 0;
    bool operator==(const Effect&) const = default;
  };
  // Every case under the program's word, and under one of the others: all
  // masked, or (one case in four, as each of its inexact results faults and
  // unwinds) all unmasked.
  static constexpr std::uint16_t kAllUnmasked = 0x1340;

  template <typename Operation>
  Effect Apply(std::uint16_t control, Operation operation) {
    x87::ResetFpu(x87::CurrentFpu(), control);
    Effect effect;
    try {
      const Extended value = operation(x87::CurrentFpu());
      effect.significand = value.significand;
      effect.sign_exponent = value.sign_exponent;
    } catch (const FaultCaught& fault) {
      effect.faulted = true;
      effect.code = fault.condition;
    }
    effect.status = x87::CurrentFpu().status;
    return effect;
  }

  // Mostly normals near the extremes and ties, sometimes any encoding at all.
  Extended Operand(std::uint16_t exponent_center, std::uint16_t spread) {
    if (Below(16) == 0) return Extended{random_(), static_cast<std::uint16_t>(random_())};
    if (Below(32) == 0)
      return Extended::Make(Below(2) != 0, 0, Below(2) != 0 ? 0 : random_() >> Below(64));
    std::uint64_t significand = Extended::kIntegerBit | random_();
    if (Below(4) == 0) significand = Extended::kIntegerBit | (random_() % 8);  // few bits set
    if (Below(4) == 0) significand = ~std::uint64_t{0} - random_() % 8;        // all ones
    if (Below(4) == 0)
      significand = (significand & ~std::uint64_t{0x7FF}) | (0x3FF + Below(3));  // double ties
    const std::int64_t exponent =
        std::int64_t{exponent_center} + static_cast<std::int64_t>(Below(2U * spread + 1)) - spread;
    const auto clamped = static_cast<std::uint16_t>(exponent < 1        ? 1
                                                    : exponent > 0x7FFE ? 0x7FFE
                                                                        : exponent);
    return Extended::Make(Below(2) != 0, clamped, significand);
  }
  Extended AnyOperand() {
    switch (Below(4)) {
      case 0:
        return Operand(Extended::kBias, 70);
      case 1:
        return Operand(Extended::kBias + 1023, 4);  // double overflow edge
      case 2:
        return Operand(Extended::kBias - 1022, 60);  // double normal and subnormal edge
      default:
        return Operand(static_cast<std::uint16_t>(Below(2) != 0 ? 0x7FFE : 1),
                       40);  // extended edges
    }
  }

  template <typename Inline, typename General>
  void Compare(const char* what, const std::function<Extended()>& first,
               const std::function<Extended()>& second, Inline operation, General general) {
    for (int n = 0; n < kRandomCases; ++n) {
      const Extended a = first();
      const Extended b = second();
      for (const std::uint16_t control :
           {kProgramControlWord, n % 4 == 0 ? kAllUnmasked : kAllMasked}) {
        const Effect want = Apply(control, [&](x87::FpuState& fpu) { return general(fpu, a, b); });
        const Effect got = Apply(control, [&](x87::FpuState& fpu) { return operation(fpu, a, b); });
        ASSERT_EQ(got, want) << what << std::hex << " " << a.sign_exponent << ":" << a.significand
                             << ", " << b.sign_exponent << ":" << b.significand << " control "
                             << control;
      }
    }
  }
};

TEST_F(FpuInlineDifferential, AddGivesTheGeneralResult) {
  Extended last{};
  Compare(
      "add", [&] { return last = AnyOperand(); },
      [&] {
        // Close to the first operand too, for cancellation.
        if (Below(3) != 0) return AnyOperand();
        Extended near = x87::FpuNegate(last);
        near.sign_exponent = static_cast<std::uint16_t>(near.sign_exponent + Below(3) - 1);
        near.significand += Below(5) - 2;
        return near;
      },
      x87::FpuAdd, x87::FpuAddGeneral);
}

TEST_F(FpuInlineDifferential, MultiplyGivesTheGeneralResult) {
  Compare(
      "multiply", [&] { return AnyOperand(); },
      [&] {
        // Products near the extended and double ranges' ends come from
        // the edge operands; powers of ten, as the scaling multiplies by.
        return Below(4) == 0 ? kSmallPowersOfTen[Below(kSmallPowerCount)] : AnyOperand();
      },
      x87::FpuMultiply, x87::FpuMultiplyGeneral);
}

TEST_F(FpuInlineDifferential, DivideGivesTheGeneralResult) {
  Extended last{};
  Compare(
      "divide", [&] { return last = AnyOperand(); },
      [&] {
        // The dividend itself and its neighbours too: quotients near 1,
        // on both sides of the binade step.
        if (Below(4) != 0) return AnyOperand();
        Extended near = last;
        near.significand += Below(5) - 2;
        near.significand |= Extended::kIntegerBit;
        return near;
      },
      [](x87::FpuState& fpu, Extended a, Extended b) { return x87::FpuDivide(fpu, a, b); },
      x87::FpuDivideGeneral);
}

TEST_F(FpuInlineDifferential, RoundToIntegerGivesTheGeneralResult) {
  Compare(
      "round to integer",
      [&] {
        if (Below(4) == 0) return AnyOperand();
        // Values from below 1/2 to past 2^63, with fractions at and around
        // one half and runs of ones that carry into the next power of two.
        Extended a = Operand(static_cast<std::uint16_t>(Extended::kBias - 2 + Below(68)), 0);
        const std::int32_t fraction_bits = Extended::kBias + 63 - a.exponent();
        if (fraction_bits > 0 && fraction_bits < 64 && Below(3) == 0) {
          const std::uint64_t half = std::uint64_t{1} << (fraction_bits - 1);
          const std::uint64_t integral = a.significand & ~((half << 1) - 1);
          a.significand = integral | (half + Below(3) - 1);
          a.significand |= Extended::kIntegerBit;
        }
        return a;
      },
      [&] { return Extended{}; },
      [](x87::FpuState& fpu, Extended a, Extended) { return x87::FpuRoundToInteger(fpu, a); },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return x87::FpuRoundToIntegerGeneral(fpu, a);
      });
}

TEST_F(FpuInlineDifferential, DivisionByAPowerOfTenGivesTheGeneralQuotient) {
  std::uint64_t k = 0;
  Compare(
      "divide", [&] { return AnyOperand(); },
      [&] {
        k = Below(kSmallPowerCount);
        return Below(64) == 0 ? AnyOperand() : kSmallPowersOfTen[k];
      },
      [&](x87::FpuState& fpu, Extended a, Extended b) {
        return x87::FpuDivide(fpu, a, b,
                              x87::InvariantReciprocal(b.significand | Extended::kIntegerBit));
      },
      x87::FpuDivideGeneral);
}

TEST_F(FpuInlineDifferential, ScaleByAPowerOfTenGivesTheTableSteps) {
  std::int32_t e = 0;
  Compare(
      "scale", [&] { return AnyOperand(); },
      [&] {
        e = static_cast<std::int32_t>(Below(8) == 0 ? Below(10300) : Below(70)) -
            (Below(8) == 0 ? 5150 : 35);
        return Extended{};
      },
      [&](x87::FpuState&, Extended a, Extended) { return ScaleByPowerOfTen(a, e); },
      [&](x87::FpuState&, Extended a, Extended) { return ReferenceScale(a, e); });
}

// An integer mantissa divided by a power of ten and stored, in one step,
// against the widening, the general division and the general store; the
// stored pattern goes into the significand. Mantissas of every length, few
// bits, all ones, and ties of both roundings: m = q * 10^k + 10^k / 2 and
// neighbours, and quotients whose 64-bit rounding lands on a 53-bit tie.
TEST_F(FpuInlineDifferential, QuotientStoredInOneStepGivesTheGeneralBits) {
  std::uint64_t m = 1;
  std::size_t k = 0;
  Compare(
      "quotient",
      [&] {
        k = static_cast<std::size_t>(Below(kSmallPowerCount));
        const std::uint64_t power = k < 20 ? kPowersOfTen[k] : 0;
        switch (Below(6)) {
          case 0:
            m = random_() >> Below(64);
            break;
          case 1:
            m = ~std::uint64_t{0} - Below(8);
            break;
          case 2:
            m = std::uint64_t{1} << Below(64);
            break;
          case 3:  // near a multiple of 10^k plus one half of it
            m = power == 0 ? random_() : (random_() / power) * power + power / 2 + Below(3) - 1;
            break;
          case 4: {  // (2x + 1) * 5^k / 10^k = (2x + 1) / 2^k: 54 bits, a tie of the store
            k = static_cast<std::size_t>(Below(5));
            const std::uint64_t x = (std::uint64_t{1} << 52) | (random_() >> 12);
            m = (2 * x + 1) * (kPowersOfTen[k] >> k) + Below(5) - 2;
            break;
          }
          default:
            m = random_();
            break;
        }
        if (m == 0) m = 1;
        return Extended{};
      },
      [&] { return Extended{}; },
      [&](x87::FpuState& fpu, Extended, Extended) {
        std::uint64_t bits = 0;
        if (!x87::FpuQuotientToDouble(fpu, m, kSmallDivisors[k], bits)) {
          bits = x87::FpuToDouble(fpu,
                                  x87::FpuDivide(fpu, x87::FpuFromUint64(m), kSmallPowersOfTen[k]));
        }
        return Extended{bits, 0};
      },
      [&](x87::FpuState& fpu, Extended, Extended) {
        return Extended{
            x87::FpuToDoubleGeneral(
                fpu, x87::FpuDivideGeneral(fpu, x87::FpuFromUint64(m), kSmallPowersOfTen[k])),
            0};
      });
}

// An integer mantissa times a power of ten and stored, in one step, against
// the widening, the general multiplication and the general store.
// Mantissas of every length, few bits and all ones, and products of 54
// significant bits with the last one set, a tie of the store: an odd
// multiple of 5^k from 2^53 up, times 10^k / 5^k.
TEST_F(FpuInlineDifferential, ProductStoredInOneStepGivesTheGeneralBits) {
  std::uint64_t m = 1;
  std::size_t k = 0;
  Compare(
      "product",
      [&] {
        k = static_cast<std::size_t>(Below(kSmallPowerCount));
        switch (Below(5)) {
          case 0:
            m = random_() >> Below(64);
            break;
          case 1:
            m = ~std::uint64_t{0} - Below(8);
            break;
          case 2:
            m = (std::uint64_t{1} << Below(64)) | Below(2);
            break;
          case 3: {
            k = static_cast<std::size_t>(Below(6));
            std::uint64_t five_to_k = 1;
            for (std::size_t i = 0; i < k; ++i) five_to_k *= 5;
            m = ((std::uint64_t{1} << 53) / five_to_k + 1 + 2 * Below(1U << 20)) | 1;
            break;
          }
          default:
            m = random_();
            break;
        }
        if (m == 0) m = 1;
        return Extended{};
      },
      [&] { return Extended{}; },
      [&](x87::FpuState& fpu, Extended, Extended) {
        std::uint64_t bits = 0;
        if (!x87::FpuProductToDouble(fpu, m, kSmallPowersOfTen[k], bits)) {
          bits = x87::FpuToDouble(
              fpu, x87::FpuMultiply(fpu, x87::FpuFromUint64(m), kSmallPowersOfTen[k]));
        }
        return Extended{bits, 0};
      },
      [&](x87::FpuState& fpu, Extended, Extended) {
        return Extended{
            x87::FpuToDoubleGeneral(
                fpu, x87::FpuMultiplyGeneral(fpu, x87::FpuFromUint64(m), kSmallPowersOfTen[k])),
            0};
      });
}

// Store, then widen the stored bits again; the stored pattern goes into the
// significand so that it is compared as well.
TEST_F(FpuInlineDifferential, StoreAndWidenGiveTheGeneralBits) {
  Compare(
      "store", [&] { return AnyOperand(); }, [&] { return Extended{}; },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return Extended{x87::FpuToDouble(fpu, a), 0};
      },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return Extended{x87::FpuToDoubleGeneral(fpu, a), 0};
      });
  Compare(
      "widen",
      [&] {
        std::uint64_t bits = random_();
        if (Below(4) == 0) bits &= 0x800FFFFFFFFFFFFFULL;                    // subnormals and zeros
        if (Below(4) == 0) bits |= 0x7FF0000000000000ULL;                    // infinities and NaNs
        if (Below(8) == 0) bits &= 0xFFF0000000000000ULL | (random_() % 2);  // zeros, infinities
        return Extended{bits, 0};
      },
      [&] { return Extended{}; },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return x87::FpuFromDouble(fpu, a.significand);
      },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return x87::FpuFromDoubleGeneral(fpu, a.significand);
      });
  // The widening of a normal double alone: taken for every normal double.
  int taken = 0;
  Compare(
      "widen a normal double",
      [&] {
        std::uint64_t bits = random_();
        if (Below(4) == 0) bits &= 0x800FFFFFFFFFFFFFULL;
        if (Below(4) == 0) bits |= 0x7FF0000000000000ULL;
        if (Below(4) == 0)
          bits ^= std::uint64_t{Below(2)} << (52 + Below(11));  // exponents 1 and 7FE
        return Extended{bits, 0};
      },
      [&] { return Extended{}; },
      [&](x87::FpuState& fpu, Extended a, Extended) {
        Extended value;
        if (x87::FpuFromNormalDouble(a.significand, value)) {
          ++taken;
          return value;
        }
        const std::uint32_t exponent = (a.significand >> 52) & 0x7FF;
        EXPECT_TRUE(exponent == 0 || exponent == 0x7FF) << std::hex << a.significand;
        return x87::FpuFromDoubleGeneral(fpu, a.significand);
      },
      [](x87::FpuState& fpu, Extended a, Extended) {
        return x87::FpuFromDoubleGeneral(fpu, a.significand);
      });
  EXPECT_GT(taken, kRandomCases);
}

TEST_F(FpuInlineDifferential, CompareGivesTheGeneralOrder) {
  Compare(
      "compare", [&] { return AnyOperand(); },
      [&] { return Below(2) == 0 ? Extended::Make(Below(2) != 0, 0, 0) : AnyOperand(); },
      [](x87::FpuState& fpu, Extended a, Extended b) {
        return Extended{static_cast<std::uint64_t>(x87::FpuCompare(fpu, a, b)), 0};
      },
      [](x87::FpuState& fpu, Extended a, Extended b) {
        return Extended{static_cast<std::uint64_t>(x87::FpuCompareGeneral(fpu, a, b)), 0};
      });
}

}  // namespace
}  // namespace repair::console

// The emulated unit against the native x87 of x86-64 and of 32-bit x86, bit
// for bit and flag for flag, over random operands mixed with every hard
// class of encoding: one table of operations, each with its own operands.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>

#include "support/native_x87.h"
#include "x87/fpu.h"
#include "x87/invariant_division.h"
#include "x87/uint128.h"

namespace repair::x87 {
namespace {

#if defined(REPAIR_NATIVE_X87)

using test_support::kAllMasked;
using test_support::Native;
using test_support::NativeBinary;
using test_support::NativeCompare;
using test_support::NativeFromDouble;
using test_support::NativeFromInt32;
using test_support::NativeFromInt64;
using test_support::NativeRoundToInteger;
using test_support::NativeToDouble;
using test_support::NativeToInt64;
using Op = test_support::NativeOp;

// Operands: random values over the whole range, mixed with the hard classes.
class Generator {
 public:
  explicit Generator(std::uint64_t seed) : rng_(seed) {}

  std::uint64_t Bits() { return rng_(); }
  std::uint64_t Below(std::uint64_t n) { return rng_() % n; }
  bool Sign() { return (rng_() & 1U) != 0; }

  // Significands rich in ties: random, sparse, runs of ones, or short ones.
  std::uint64_t Significand() {
    switch (Below(6)) {
      case 0:
        return rng_() & rng_() & rng_();
      case 1:
        return rng_() | rng_() | rng_();
      case 2:
        return Extended::kIntegerBit | (rng_() >> (1 + Below(63)));
      case 3:
        return Extended::kIntegerBit | ((rng_() >> Below(64)) << Below(64));
      case 4:
        return ~std::uint64_t{0} << Below(64);
      default:
        return rng_();
    }
  }

  Extended Operand() {
    const bool sign = Sign();
    const std::uint64_t sig = Significand() | Extended::kIntegerBit;
    switch (Below(24)) {
      case 0:
        return Extended::Make(sign, 0, 0);
      case 1:
        return Extended::Make(sign, 0x7FFF, Extended::kIntegerBit);
      case 2:
        return Extended::Make(sign, 0x7FFF, sig | 0x4000000000000000ULL);  // quiet NaN
      case 3: {  // signalling NaN: quiet bit clear, payload non-zero
        std::uint64_t payload = Significand() & 0x3FFFFFFFFFFFFFFFULL;
        if (payload == 0) payload = 1;
        return Extended::Make(sign, 0x7FFF, Extended::kIntegerBit | payload);
      }
      case 4:
        return Extended::Make(sign, 0x7FFE, Below(2) != 0 ? ~std::uint64_t{0} : sig);
      case 5:
        return Extended::Make(sign, 1, Below(2) != 0 ? Extended::kIntegerBit : sig);
      case 6: {  // extended subnormal
        std::uint64_t s = Significand() >> (1 + Below(63));
        if (s == 0) s = 1;
        return Extended::Make(sign, 0, s);
      }
      case 7:
        return Extended::Make(sign, 0, sig);  // pseudo-denormal
      case 8: {                               // unnormal, pseudo-infinity or pseudo-NaN
        const std::uint64_t s = Significand() >> (1 + Below(64) % 63);
        const auto e =
            Below(3) == 0 ? std::uint16_t{0x7FFF} : static_cast<std::uint16_t>(1 + Below(0x7FFE));
        return Extended::Make(sign, e, Below(4) == 0 ? 0 : s);
      }
      case 9:
      case 10:  // near the bottom of the range
        return Extended::Make(sign, static_cast<std::uint16_t>(1 + Below(200)), sig);
      case 11:
      case 12:  // near the top
        return Extended::Make(sign, static_cast<std::uint16_t>(0x7FFE - Below(200)), sig);
      case 13:
      case 14:
      case 15:  // around the double range and its subnormals
        return Extended::Make(sign, static_cast<std::uint16_t>(0x3FFF - 1100 + Below(2200)), sig);
      case 16:
      case 17:  // ordinary magnitudes
        return Extended::Make(sign, static_cast<std::uint16_t>(0x3FFF - 70 + Below(140)), sig);
      default:
        return Extended::Make(sign, static_cast<std::uint16_t>(1 + Below(0x7FFE)), sig);
    }
  }

  // A second operand, often tied to the first: close exponents (cancellation,
  // halfway sums), or exponents whose sum or difference hits a range limit.
  Extended Partner(Op op, Extended a) {
    if (a.exponent() == 0x7FFF && Below(2) != 0) {
      // Two NaNs of equal significand, or differing in the quiet bit only.
      const std::uint64_t quiet = Below(2) != 0 ? 0x4000000000000000ULL : 0;
      return Extended{a.significand ^ quiet,
                      static_cast<std::uint16_t>(a.sign_exponent ^ (Below(2) << 15))};
    }
    if (Below(3) == 0 || a.exponent() == 0 || a.exponent() == 0x7FFF) return Operand();
    const bool sign = Sign();
    const auto ea = static_cast<std::int32_t>(a.exponent());
    std::int32_t eb = 0;
    std::uint64_t sig = Significand() | Extended::kIntegerBit;
    switch (op) {
      case Op::kAdd:
      case Op::kSubtract:
        eb = ea - static_cast<std::int32_t>(Below(70));
        if (Below(3) == 0) sig = a.significand ^ (Bits() >> (Below(64) | 1));  // cancellation
        if (Below(4) == 0) sig = Extended::kIntegerBit;  // exact halfway at distance 64
        break;
      case Op::kMultiply:
        // Product exponent near 0 (underflow) or near 0x7FFF (overflow).
        eb = (Below(2) != 0 ? 16383 - ea : 0x7FFF + 16383 - ea) +
             static_cast<std::int32_t>(Below(140)) - 70;
        if (Below(3) == 0 && (a.significand >> 63) != 0) {
          // A product just below a power of two: it rounds up into the next
          // binade, which decides tininess at the bottom of the range.
          std::uint64_t remainder = 0;
          sig = Divide128By64(Uint128((std::uint64_t{1} << 63) - 1, ~std::uint64_t{0}),
                              a.significand, remainder);
          if (Below(4) == 0) eb = 16383 - ea + static_cast<std::int32_t>(Below(3));
        }
        break;
      case Op::kDivide:
        eb = (Below(2) != 0 ? ea + 16383 : ea - 0x7FFF + 16383) +
             static_cast<std::int32_t>(Below(140)) - 70;
        if (Below(3) == 0) sig = a.significand;
        if (Below(3) == 0) {
          // A quotient just below a power of two.
          sig = a.significand + (Bits() >> (40 + Below(24)));
          if (sig < a.significand) sig = a.significand;
          if (Below(4) == 0) eb = ea + 16383 - static_cast<std::int32_t>(Below(3));
        }
        break;
    }
    if (eb < 0) eb = static_cast<std::int32_t>(Below(4));
    if (eb > 0x7FFF) eb = 0x7FFF - static_cast<std::int32_t>(Below(4));
    if (eb == 0) sig >>= Below(64);
    if (eb == 0x7FFF) sig = Extended::kIntegerBit;
    return Extended::Make(sign, static_cast<std::uint16_t>(eb), sig);
  }

 private:
  std::mt19937_64 rng_;
};

// REPAIR_FPU_SEED varies the operands of a long sweep.
std::uint64_t SeedOffset() {
  const char* text = std::getenv("REPAIR_FPU_SEED");
  return text == nullptr ? 0 : std::strtoull(text, nullptr, 10) << 8;
}

std::uint64_t PairCount() {
  const char* text = std::getenv("REPAIR_FPU_PAIRS");
  if (text == nullptr || *text == '\0') return 1000000;
  return std::strtoull(text, nullptr, 10);
}

// One operation of the table: how its operands are drawn, what the native
// unit gives, and the emulated unit's forms of it, each run on the same
// operands: the operation (its inline common case, the rest general) and,
// where it has one, its general form alone; the division also by a known
// divisor's reciprocal. Orders and stored doubles go
// into a value's significand, and so do the integers and double patterns
// that some operations take as operands.
struct Operands {
  Extended a;
  Extended b;
};
using Emulated = Extended (*)(FpuState&, Extended, Extended);
struct Form {
  const char* name;
  Emulated run;
};
struct Case {
  const char* name;
  std::uint64_t seed;
  Operands (*draw)(Generator&);
  Native (*native)(Extended, Extended);
  Form forms[3];
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

template <Op kOp>
Operands DrawPair(Generator& gen) {
  const Extended a = gen.Operand();
  return {a, gen.Below(2) != 0 ? gen.Partner(kOp, a) : gen.Operand()};
}
template <Op kOp>
Native NativeOf(Extended a, Extended b) {
  return NativeBinary(kOp, a, b);
}

Operands DrawComparands(Generator& gen) {
  const Extended a = gen.Operand();
  // Equal magnitudes and zeros of both signs need a partner of the same kind.
  Extended b = gen.Below(4) == 0
                   ? Extended{a.significand,
                              static_cast<std::uint16_t>(a.sign_exponent ^ (gen.Below(2) << 15))}
                   : gen.Partner(Op::kAdd, a);
  if (gen.Below(8) == 0 && a.exponent() == 1) b = Extended::Make(gen.Sign(), 0, a.significand);
  return {a, b};
}
Extended OrderAsValue(FpuOrder order) {
  return Extended{static_cast<std::uint64_t>(order), 0};
}
Native NativeOrder(Extended a, Extended b) {
  const auto [order, flags] = NativeCompare(a, b);
  return {OrderAsValue(order), flags};
}

Operands DrawStored(Generator& gen) {
  Extended a = gen.Operand();
  if (gen.Below(3) == 0) {
    // Ties and near-ties at the 53rd bit, also where the double is subnormal.
    const std::uint64_t low = gen.Below(2) != 0 ? 0x400U : (gen.Bits() & 0x7FFU);
    const auto e = static_cast<std::uint16_t>(0x3FFF - 1023 - 60 + gen.Below(120) +
                                              (gen.Below(2) != 0 ? 2047 - 60 : 0));
    a = Extended::Make(gen.Sign(), e,
                       ((gen.Significand() | Extended::kIntegerBit) & ~std::uint64_t{0x7FF}) | low);
  }
  return {a, Extended{}};
}
Native NativeStore(Extended a, Extended) {
  const auto [bits, flags] = NativeToDouble(a);
  return {Extended{bits, 0}, flags};
}

// The double's pattern in a's significand.
Operands DrawDouble(Generator& gen) {
  std::uint64_t bits = gen.Bits();
  switch (gen.Below(6)) {
    case 0:
      bits &= 0x800FFFFFFFFFFFFFULL;
      break;  // subnormal or zero
    case 1:
      bits |= 0x7FF0000000000000ULL;
      break;  // infinity or NaN
    case 2:
      bits = (bits & 0x8000000000000000ULL) | (gen.Below(2) != 0 ? 0x7FF0000000000000ULL : 0);
      break;
    case 3:
      bits = (bits & 0xFFF0000000000000ULL) | (gen.Bits() >> (12 + gen.Below(52)));
      break;
    default:
      break;
  }
  return {Extended{bits, 0}, Extended{}};
}
Native NativeWiden(Extended a, Extended) {
  return NativeFromDouble(a.significand);
}

Operands DrawRounded(Generator& gen) {
  Extended a = gen.Operand();
  if (gen.Below(2) != 0) {
    // Around the integers, where the fraction bits meet the significand's end.
    a = Extended::Make(gen.Sign(), static_cast<std::uint16_t>(0x3FFF - 3 + gen.Below(70)),
                       gen.Significand() | Extended::kIntegerBit);
  }
  return {a, Extended{}};
}
Native NativeRound(Extended a, Extended) {
  return NativeRoundToInteger(a);
}

// Integers in a's significand: below 2^63, of every length.
Operands DrawUint64(Generator& gen) {
  return {Extended{gen.Bits() >> (1 + gen.Below(64) % 63), 0}, Extended{}};
}
Native NativeFromUint64(Extended a, Extended) {
  return {NativeFromInt64(static_cast<std::int64_t>(a.significand)), 0};
}
// The same integers as the native unit loads them, to be taken back.
Operands DrawIntegral(Generator& gen) {
  const Operands u = DrawUint64(gen);
  return {NativeFromInt64(static_cast<std::int64_t>(u.a.significand)), Extended{}};
}
Native NativeIntegral(Extended a, Extended) {
  return {Extended{static_cast<std::uint64_t>(NativeToInt64(a)), 0}, 0};
}
Operands DrawInt32(Generator& gen) {
  return {Extended{gen.Bits() >> gen.Below(33), 0}, Extended{}};
}
Native NativeInt32(Extended a, Extended) {
  return {NativeFromInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(a.significand))), 0};
}

const Case kCases[] = {
    {"add",
     0x5EED0000U + static_cast<unsigned>(Op::kAdd),
     DrawPair<Op::kAdd>,
     NativeOf<Op::kAdd>,
     {{"inline", FpuAdd}, {"general", FpuAddGeneral}}},
    {"subtract",
     0x5EED0000U + static_cast<unsigned>(Op::kSubtract),
     DrawPair<Op::kSubtract>,
     NativeOf<Op::kSubtract>,
     {{"inline", FpuSubtract}, {"general", FpuSubtractGeneral}}},
    {"multiply",
     0x5EED0000U + static_cast<unsigned>(Op::kMultiply),
     DrawPair<Op::kMultiply>,
     NativeOf<Op::kMultiply>,
     {{"inline", FpuMultiply}, {"general", FpuMultiplyGeneral}}},
    {"divide",
     0x5EED0000U + static_cast<unsigned>(Op::kDivide),
     DrawPair<Op::kDivide>,
     NativeOf<Op::kDivide>,
     {{"inline", FpuDivide},
      {"general", FpuDivideGeneral},
      {"inline, by the divisor's reciprocal",
       [](FpuState& s, Extended a, Extended b) {
         return FpuDivide(s, a, b, InvariantReciprocal(b.significand | Extended::kIntegerBit));
       }}}},
    {"compare",
     0x5EED0010U,
     DrawComparands,
     NativeOrder,
     {{"inline",
       [](FpuState& s, Extended a, Extended b) { return OrderAsValue(FpuCompare(s, a, b)); }},
      {"general", [](FpuState& s, Extended a,
                     Extended b) { return OrderAsValue(FpuCompareGeneral(s, a, b)); }}}},
    {"store to double",
     0x5EED0020U,
     DrawStored,
     NativeStore,
     {{"inline",
       [](FpuState& s, Extended a, Extended) {
         return Extended{FpuToDouble(s, a), 0};
       }},
      {"general",
       [](FpuState& s, Extended a, Extended) {
         return Extended{FpuToDoubleGeneral(s, a), 0};
       }}}},
    {"widen double",
     0x5EED0030U,
     DrawDouble,
     NativeWiden,
     {{"inline", [](FpuState& s, Extended a, Extended) { return FpuFromDouble(s, a.significand); }},
      {"general",
       [](FpuState& s, Extended a, Extended) { return FpuFromDoubleGeneral(s, a.significand); }}}},
    {"round to integer",
     0x5EED0040U,
     DrawRounded,
     NativeRound,
     {{"inline", [](FpuState& s, Extended a, Extended) { return FpuRoundToInteger(s, a); }},
      {"general",
       [](FpuState& s, Extended a, Extended) { return FpuRoundToIntegerGeneral(s, a); }}}},
    {"from uint64",
     0x5EED0050U,
     DrawUint64,
     NativeFromUint64,
     {{"exact", [](FpuState&, Extended a, Extended) { return FpuFromUint64(a.significand); }}}},
    {"integral to uint64",
     0x5EED0060U,
     DrawIntegral,
     NativeIntegral,
     {{"exact",
       [](FpuState&, Extended a, Extended) {
         return Extended{FpuIntegralToUint64(a), 0};
       }}}},
    {"from int32",
     0x5EED0070U,
     DrawInt32,
     NativeInt32,
     {{"exact",
       [](FpuState&, Extended a, Extended) {
         return FpuFromInt32(static_cast<std::int32_t>(static_cast<std::uint32_t>(a.significand)));
       }}}},
};

void Format(char* out, std::size_t size, Extended v) {
  std::snprintf(out, size, "%04X:%016llX", v.sign_exponent,
                static_cast<unsigned long long>(v.significand));
}

class FpuDifferential : public ::testing::TestWithParam<Case> {};

// Every form of the operation on the same operands, with every exception
// masked: the first few disagreements in hex, and the count of them all.
TEST_P(FpuDifferential, AgreesWithTheNativeUnit) {
  const Case& c = GetParam();
  for (const Form& form : c.forms) {
    if (form.run == nullptr) continue;
    Generator gen(SeedOffset() + c.seed);
    std::uint64_t mismatches = 0;
    const std::uint64_t pairs = PairCount();
    for (std::uint64_t i = 0; i < pairs; ++i) {
      const Operands o = c.draw(gen);
      const Native native = c.native(o.a, o.b);
      FpuState state;
      ResetFpu(state, kAllMasked);
      const Extended got = form.run(state, o.a, o.b);
      if (got == native.value && state.status == native.flags) continue;
      if (++mismatches <= 12) {
        char ta[32], tb[32], tn[32], tg[32];
        Format(ta, sizeof ta, o.a);
        Format(tb, sizeof tb, o.b);
        Format(tn, sizeof tn, native.value);
        Format(tg, sizeof tg, got);
        std::printf("%s (%s) mismatch: a=%s b=%s native=%s flags %02X, emulated=%s flags %02X\n",
                    c.name, form.name, ta, tb, tn, native.flags, tg, state.status);
      }
    }
    EXPECT_EQ(mismatches, 0U) << c.name << " (" << form.name
                              << "): disagreements with the native unit";
  }
}

// Test names from the case names: each word capitalized, blanks left out.
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  std::string name;
  bool word_start = true;
  for (const char* p = param.param.name; *p != '\0'; ++p) {
    if (*p != ' ') name += word_start ? static_cast<char>(std::toupper(*p)) : *p;
    word_start = *p == ' ';
  }
  return name;
}
INSTANTIATE_TEST_SUITE_P(Operations, FpuDifferential, ::testing::ValuesIn(kCases), CaseName);

#else

TEST(FpuDifferential, NeedsX87) {
  GTEST_SKIP() << "no native x87 unit on this CPU";
}

#endif

}  // namespace
}  // namespace repair::x87

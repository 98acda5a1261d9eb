// The emulated unit against the native x87 of x86-64, bit for bit and flag for
// flag, over random operands mixed with every hard class of encoding.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>

#include "support/native_x87.h"
#include "x87/fpu.h"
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

// Prints the first few disagreements in hex and counts them all.
class Mismatches {
 public:
  explicit Mismatches(const char* name) : name_(name) {}
  ~Mismatches() { EXPECT_EQ(count_, 0U) << name_ << ": disagreements with the native unit"; }

  void Report(const char* what) {
    if (++count_ <= 12) std::printf("%s mismatch: %s\n", name_, what);
  }

 private:
  const char* name_;
  std::uint64_t count_ = 0;
};

void Format(char* out, std::size_t size, Extended v) {
  std::snprintf(out, size, "%04X:%016llX", v.sign_exponent,
                static_cast<unsigned long long>(v.significand));
}

void CheckBinary(Op op, const char* name, Extended (*emulated)(FpuState&, Extended, Extended)) {
  Generator gen(SeedOffset() + 0x5EED0000U + static_cast<unsigned>(op));
  Mismatches mismatches(name);
  const std::uint64_t pairs = PairCount();
  for (std::uint64_t i = 0; i < pairs; ++i) {
    const Extended a = gen.Operand();
    const Extended b = gen.Below(2) != 0 ? gen.Partner(op, a) : gen.Operand();
    const Native native = NativeBinary(op, a, b);
    FpuState state;
    ResetFpu(state, kAllMasked);
    const Extended got = emulated(state, a, b);
    if (got != native.value || state.status != native.flags) {
      char ta[32], tb[32], tn[32], tg[32], line[200];
      Format(ta, sizeof ta, a);
      Format(tb, sizeof tb, b);
      Format(tn, sizeof tn, native.value);
      Format(tg, sizeof tg, got);
      std::snprintf(line, sizeof line, "a=%s b=%s native=%s flags %02X, emulated=%s flags %02X", ta,
                    tb, tn, native.flags, tg, state.status);
      mismatches.Report(line);
    }
  }
}

TEST(FpuDifferential, Add) {
  CheckBinary(Op::kAdd, "add", FpuAdd);
}
TEST(FpuDifferential, Subtract) {
  CheckBinary(Op::kSubtract, "subtract", FpuSubtract);
}
TEST(FpuDifferential, Multiply) {
  CheckBinary(Op::kMultiply, "multiply", FpuMultiply);
}
TEST(FpuDifferential, Divide) {
  CheckBinary(Op::kDivide, "divide", FpuDivide);
}

TEST(FpuDifferential, Compare) {
  Generator gen(SeedOffset() + 0x5EED0010U);
  Mismatches mismatches("compare");
  for (std::uint64_t i = 0; i < PairCount(); ++i) {
    const Extended a = gen.Operand();
    // Equal magnitudes and zeros of both signs need a partner of the same kind.
    Extended b = gen.Below(4) == 0
                     ? Extended{a.significand,
                                static_cast<std::uint16_t>(a.sign_exponent ^ (gen.Below(2) << 15))}
                     : gen.Partner(Op::kAdd, a);
    if (gen.Below(8) == 0 && a.exponent() == 1) b = Extended::Make(gen.Sign(), 0, a.significand);
    const auto [order, flags] = NativeCompare(a, b);
    FpuState state;
    ResetFpu(state, kAllMasked);
    const FpuOrder got = FpuCompare(state, a, b);
    if (got != order || state.status != flags) {
      char ta[32], tb[32], line[200];
      Format(ta, sizeof ta, a);
      Format(tb, sizeof tb, b);
      std::snprintf(line, sizeof line, "a=%s b=%s native=%d flags %02X, emulated=%d flags %02X", ta,
                    tb, static_cast<int>(order), flags, static_cast<int>(got), state.status);
      mismatches.Report(line);
    }
  }
}

TEST(FpuDifferential, StoreToDouble) {
  Generator gen(SeedOffset() + 0x5EED0020U);
  Mismatches mismatches("store to double");
  for (std::uint64_t i = 0; i < PairCount(); ++i) {
    Extended a = gen.Operand();
    if (gen.Below(3) == 0) {
      // Ties and near-ties at the 53rd bit, also where the double is subnormal.
      const std::uint64_t low = gen.Below(2) != 0 ? 0x400U : (gen.Bits() & 0x7FFU);
      const auto e = static_cast<std::uint16_t>(0x3FFF - 1023 - 60 + gen.Below(120) +
                                                (gen.Below(2) != 0 ? 2047 - 60 : 0));
      a = Extended::Make(
          gen.Sign(), e,
          ((gen.Significand() | Extended::kIntegerBit) & ~std::uint64_t{0x7FF}) | low);
    }
    const auto [bits, flags] = NativeToDouble(a);
    FpuState state;
    ResetFpu(state, kAllMasked);
    const std::uint64_t got = FpuToDouble(state, a);
    if (got != bits || state.status != flags) {
      char ta[32], line[200];
      Format(ta, sizeof ta, a);
      std::snprintf(line, sizeof line,
                    "a=%s native=%016llX flags %02X, emulated=%016llX flags %02X", ta,
                    static_cast<unsigned long long>(bits), flags,
                    static_cast<unsigned long long>(got), state.status);
      mismatches.Report(line);
    }
  }
}

TEST(FpuDifferential, WidenDouble) {
  Generator gen(SeedOffset() + 0x5EED0030U);
  Mismatches mismatches("widen double");
  for (std::uint64_t i = 0; i < PairCount(); ++i) {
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
    const Native native = NativeFromDouble(bits);
    FpuState state;
    ResetFpu(state, kAllMasked);
    const Extended got = FpuFromDouble(state, bits);
    if (got != native.value || state.status != native.flags) {
      char tn[32], tg[32], line[200];
      Format(tn, sizeof tn, native.value);
      Format(tg, sizeof tg, got);
      std::snprintf(line, sizeof line, "d=%016llX native=%s flags %02X, emulated=%s flags %02X",
                    static_cast<unsigned long long>(bits), tn, native.flags, tg, state.status);
      mismatches.Report(line);
    }
  }
}

TEST(FpuDifferential, RoundToInteger) {
  Generator gen(SeedOffset() + 0x5EED0040U);
  Mismatches mismatches("round to integer");
  for (std::uint64_t i = 0; i < PairCount(); ++i) {
    Extended a = gen.Operand();
    if (gen.Below(2) != 0) {
      // Around the integers, where the fraction bits meet the significand's end.
      a = Extended::Make(gen.Sign(), static_cast<std::uint16_t>(0x3FFF - 3 + gen.Below(70)),
                         gen.Significand() | Extended::kIntegerBit);
    }
    const Native native = NativeRoundToInteger(a);
    FpuState state;
    ResetFpu(state, kAllMasked);
    const Extended got = FpuRoundToInteger(state, a);
    if (got != native.value || state.status != native.flags) {
      char ta[32], tn[32], tg[32], line[200];
      Format(ta, sizeof ta, a);
      Format(tn, sizeof tn, native.value);
      Format(tg, sizeof tg, got);
      std::snprintf(line, sizeof line, "a=%s native=%s flags %02X, emulated=%s flags %02X", ta, tn,
                    native.flags, tg, state.status);
      mismatches.Report(line);
    }
  }
}

TEST(FpuDifferential, IntegerConversions) {
  Generator gen(SeedOffset() + 0x5EED0050U);
  Mismatches mismatches("integer conversions");
  for (std::uint64_t i = 0; i < PairCount(); ++i) {
    const std::uint64_t u = gen.Bits() >> (1 + gen.Below(64) % 63);
    const auto s =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(gen.Bits() >> gen.Below(33)));
    const Extended from_u = FpuFromUint64(u);
    if (from_u != NativeFromInt64(static_cast<std::int64_t>(u))) mismatches.Report("uint64");
    if (FpuIntegralToUint64(from_u) != u) mismatches.Report("back to uint64");
    if (FpuFromInt32(s) != NativeFromInt32(s)) mismatches.Report("int32");
  }
}

#else

TEST(FpuDifferential, NeedsX87) {
  GTEST_SKIP() << "no native x87 unit on this CPU";
}

#endif

}  // namespace
}  // namespace repair::x87

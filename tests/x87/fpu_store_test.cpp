// Store to double at the boundaries of the double format.
#include <gtest/gtest.h>

#include <cstdint>

#include "x87/fpu.h"

namespace repair::x87 {
namespace {

// The low six bits mask every exception, so a store still delivers a result and leaves its flags
// in status. The rounding field is zero, round to nearest even, and the tie cases in the table
// depend on that.
constexpr std::uint16_t kAllMasked = 0x037F;
// A masked underflow is flagged only for a result that is both tiny and inexact, so it comes
// together with the precision flag. The exact 2^-1074 sets neither.
constexpr std::uint16_t kUP = kExUnderflow | kExPrecision;

// One store: an 80-bit operand, the double's bit pattern and the status word it must leave. A
// double keeps 53 of the 64 significand bits, so the low 11 decide the rounding of a normal
// result: 0x3FF is under half and dropped, 0x400 is the tie.
struct StoreCase {
  const char* name;
  Extended value;
  // Compared as bits, since a floating compare would take -0 for +0 and fail on any NaN. The quiet
  // NaN case shows the cut: 0xC123456789ABCFFF without its integer bit, shifted right by 11, gives
  // the fraction 0x82468ACF13579.
  std::uint64_t expected;
  std::uint16_t flags;
};

// Exponent fields: 0x43FE is 2^1023, 0x3C01 is 2^-1022, 0x3BCD is 2^-1074.
const StoreCase kStoreCases[] = {
    {"largest double", Extended::Make(false, 0x43FE, 0xFFFFFFFFFFFFF800ULL), 0x7FEFFFFFFFFFFFFFULL,
     0},
    {"just below 2^1024 - 2^970", Extended::Make(false, 0x43FE, 0xFFFFFFFFFFFFFBFFULL),
     0x7FEFFFFFFFFFFFFFULL, kExPrecision},
    {"negative, just below the bound", Extended::Make(true, 0x43FE, 0xFFFFFFFFFFFFFBFFULL),
     0xFFEFFFFFFFFFFFFFULL, kExPrecision},
    {"2^1024 - 2^970 overflows", Extended::Make(false, 0x43FE, 0xFFFFFFFFFFFFFC00ULL),
     0x7FF0000000000000ULL, kExOverflow | kExPrecision},
    {"-2^1024 overflows", Extended::Make(true, 0x43FF, 0x8000000000000000ULL),
     0xFFF0000000000000ULL, kExOverflow | kExPrecision},
    {"1e4000 overflows", Extended::Make(false, 0x733A, 0xC000000000000000ULL),
     0x7FF0000000000000ULL, kExOverflow | kExPrecision},
    {"tie to even at 1 + 2^-53", Extended::Make(false, 0x3FFF, 0x8000000000000400ULL),
     0x3FF0000000000000ULL, kExPrecision},
    {"tie to even upwards", Extended::Make(false, 0x3FFF, 0x8000000000000C00ULL),
     0x3FF0000000000002ULL, kExPrecision},
    {"2^-1022", Extended::Make(false, 0x3C01, 0x8000000000000000ULL), 0x0010000000000000ULL, 0},
    {"largest subnormal", Extended::Make(false, 0x3C00, 0xFFFFFFFFFFFFF000ULL),
     0x000FFFFFFFFFFFFFULL, 0},
    // Rounds up to 2^-1022 at 53 bits as well: not tiny, so no underflow.
    {"rounds up to 2^-1022", Extended::Make(false, 0x3C00, 0xFFFFFFFFFFFFFC00ULL),
     0x0010000000000000ULL, kExPrecision},
    // Tiny at 53 bits, rounded up only by the subnormal's coarser step.
    {"tiny, rounds up to 2^-1022", Extended::Make(false, 0x3C00, 0xFFFFFFFFFFFFF800ULL),
     0x0010000000000000ULL, kUP},
    {"2^-1074 exact, no underflow", Extended::Make(false, 0x3BCD, 0x8000000000000000ULL),
     0x0000000000000001ULL, 0},
    {"2^-1075 ties to zero", Extended::Make(false, 0x3BCC, 0x8000000000000000ULL),
     0x0000000000000000ULL, kUP},
    {"just above 2^-1075", Extended::Make(true, 0x3BCC, 0x8000000000000001ULL),
     0x8000000000000001ULL, kUP},
    {"1.5 * 2^-1074 ties to 2", Extended::Make(false, 0x3BCD, 0xC000000000000000ULL),
     0x0000000000000002ULL, kUP},
    {"2.5 * 2^-1074 ties to 2", Extended::Make(false, 0x3BCE, 0xA000000000000000ULL),
     0x0000000000000002ULL, kUP},
    {"1e-400 becomes zero", Extended::Make(false, 0x3AC4, 0xD1D5B2CEB9B80A9EULL),
     0x0000000000000000ULL, kUP},
    {"extended subnormal becomes -0", Extended::Make(true, 0, 0x0000000000000001ULL),
     0x8000000000000000ULL, kUP},
    {"-0", Extended::Make(true, 0, 0), 0x8000000000000000ULL, 0},
    {"+infinity", Extended::Make(false, 0x7FFF, 0x8000000000000000ULL), 0x7FF0000000000000ULL, 0},
    {"-infinity", Extended::Make(true, 0x7FFF, 0x8000000000000000ULL), 0xFFF0000000000000ULL, 0},
    {"quiet NaN keeps its top fraction bits", Extended::Make(false, 0x7FFF, 0xC123456789ABCFFFULL),
     0x7FF82468ACF13579ULL, 0},
    {"signalling NaN is quieted", Extended::Make(true, 0x7FFF, 0x8000000000000800ULL),
     0xFFF8000000000001ULL, kExInvalid},
    {"unnormal gives the default NaN", Extended::Make(false, 0x3FFF, 0x4000000000000000ULL),
     0xFFF8000000000000ULL, kExInvalid},
};

TEST(FpuStoreToDouble, Boundaries) {
  for (const StoreCase& c : kStoreCases) {
    FpuState state;
    // Exception flags are sticky, so each case starts from its own reset state and sees no flag of
    // the case before.
    ResetFpu(state, kAllMasked);
    EXPECT_EQ(FpuToDouble(state, c.value), c.expected) << c.name;
    // The whole status word is compared, so a surplus flag fails as surely as a missing one.
    EXPECT_EQ(state.status, c.flags) << c.name;
  }
}

TEST(FpuStoreToDouble, WideningIsExact) {
  // Every double comes back from the round trip with its bits.
  const std::uint64_t doubles[] = {
      0x0000000000000001ULL, 0x000FFFFFFFFFFFFFULL, 0x0010000000000000ULL, 0x7FEFFFFFFFFFFFFFULL,
      0xBFF0000000000001ULL, 0x8000000000000000ULL, 0xFFF0000000000000ULL, 0x7FF8000000000123ULL};
  for (const std::uint64_t bits : doubles) {
    FpuState state;
    ResetFpu(state, kAllMasked);
    // The load is an argument of the store, so it runs first, and the flags of both gather in the
    // same state.
    EXPECT_EQ(FpuToDouble(state, FpuFromDouble(state, bits)), bits) << std::hex << bits;
    // Only the subnormal loads report anything: a denormal operand.
    const bool subnormal = (bits & 0x7FF0000000000000ULL) == 0 && (bits << 1) != 0;
    // The shift drops the sign, which keeps -0 out of the subnormals. Storing a subnormal back is
    // exact, so no underflow joins the denormal flag.
    EXPECT_EQ(state.status, subnormal ? kExDenormal : 0) << std::hex << bits;
  }
  FpuState state;
  ResetFpu(state, kAllMasked);
  // 2^-1074 is a normal number in the wider format: its single fraction bit moves up to the
  // integer bit, and the exponent is 0x3FFF - 1074 = 0x3BCD.
  EXPECT_EQ(FpuFromDouble(state, 0x0000000000000001ULL),
            Extended::Make(false, 0x3BCD, 0x8000000000000000ULL));
  // A signalling NaN cannot pass the round trip above, because loading quiets it. Fraction 1 moves
  // up 11 places to 0x800, and the quiet bit joins the integer bit to make the leading 0xC.
  EXPECT_EQ(FpuFromDouble(state, 0x7FF0000000000001ULL),
            Extended::Make(false, 0x7FFF, 0xC000000000000800ULL));
  // There is no reset between the two loads, so the denormal flag of the first is still there
  // beside the invalid flag of the second.
  EXPECT_EQ(state.status, kExDenormal | kExInvalid);
}

}  // namespace
}  // namespace repair::x87

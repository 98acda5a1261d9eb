// Unmasked conditions fault through the host's handler; masked ones give the
// default results and leave only their flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "x87/fpu.h"
#include "x87/fpu_fault.h"

namespace repair::x87 {
namespace {

// The mask bits here are 0x32 against 0x3F with everything masked; the missing 0x0D are the three
// conditions that fault.
constexpr std::uint16_t kProgramWord = 0x1332;  // invalid, zero-divide, overflow unmasked
constexpr std::uint16_t kAllMasked = 0x133F;

constexpr Extended kOne = Extended::Make(false, 0x3FFF, 0x8000000000000000ULL);
constexpr Extended kThree = Extended::Make(false, 0x4000, 0xC000000000000000ULL);
constexpr Extended kZero = Extended::Make(false, 0, 0);
constexpr Extended kInfinity = Extended::Make(false, 0x7FFF, 0x8000000000000000ULL);
constexpr Extended kLargest = Extended::Make(false, 0x7FFE, 0xFFFFFFFFFFFFFFFFULL);
constexpr Extended kSmallestNormal = Extended::Make(false, 1, 0x8000000000000000ULL);
constexpr Extended kHalf = Extended::Make(false, 0x3FFE, 0x8000000000000000ULL);
constexpr Extended kQuietNaN = Extended::Make(false, 0x7FFF, 0xC000000000000000ULL);
constexpr Extended kDenormal = Extended::Make(false, 0, 0x0000000000000003ULL);
// 0x43FF - 0x3FFF = 1024, the first power of two above the double range.
constexpr Extended kBeyondDouble = Extended::Make(false, 0x43FF, 0x8000000000000000ULL);  // 2^1024

// A type of its own, so that FaultOf catches only delivered faults. It holds a copy because the
// handler gets only a reference.
struct FaultSeen {
  FpuFault fault;
};

// Leaves the faulting operation by an exception: test code only.
void ThrowingHandler(const FpuFault& fault) {
  throw FaultSeen{fault};
}

// Installs the throwing handler for each test and puts the previous one back afterwards. The
// FpuControlWord and FpuFaultPriority tests do without it, as no operation in them is expected to
// fault.
class FpuFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = CurrentFpuFaultHandler();
    SetFpuFaultHandler(ThrowingHandler);
  }
  void TearDown() override { SetFpuFaultHandler(previous_); }

  // The condition delivered by running `operation` under `control`, 0 when none.
  static std::uint16_t FaultOf(std::uint16_t control,
                               const std::function<void(FpuState&)>& operation,
                               FpuState* out = nullptr) {
    FpuState state;
    EXPECT_TRUE(ResetFpu(state, control));
    std::uint16_t condition = 0;
    try {
      operation(state);
    } catch (const FaultSeen& seen) {
      condition = seen.fault.condition;
      EXPECT_NE(seen.fault.address, 0U);
    }
    // Copied after the try block, so the caller sees the flags whether the operation faulted or
    // returned.
    if (out != nullptr) *out = state;
    return condition;
  }

 private:
  FpuFaultHandler previous_ = nullptr;
};

// The same operation runs under both control words; a fault of 0 means that it must return
// normally.
struct FaultCase {
  const char* name;
  std::function<void(FpuState&)> operation;
  std::uint16_t fault_under_program_word;
  std::uint16_t flags_when_masked;
};

TEST_F(FpuFaultTest, ProgramWordFaultsOnlyForInvalidZeroDivideAndOverflow) {
  // Adding the largest value to itself doubles it past the range. The smallest normal divided by 3
  // is both tiny and inexact. Stored as a double, 2^-16382 lies far below the least subnormal,
  // 2^-1074, so it becomes zero. Underflow, denormal and precision are masked in the program word,
  // so those rows expect 0.
  const FaultCase cases[] = {
      {"store of 2^1024", [](FpuState& s) { FpuToDouble(s, kBeyondDouble); }, kExOverflow,
       kExOverflow | kExPrecision},
      {"inf - inf", [](FpuState& s) { FpuSubtract(s, kInfinity, kInfinity); }, kExInvalid,
       kExInvalid},
      {"0 * inf", [](FpuState& s) { FpuMultiply(s, kZero, kInfinity); }, kExInvalid, kExInvalid},
      {"compare with NaN", [](FpuState& s) { FpuCompare(s, kOne, kQuietNaN); }, kExInvalid,
       kExInvalid},
      {"1 / 0", [](FpuState& s) { FpuDivide(s, kOne, kZero); }, kExZeroDivide, kExZeroDivide},
      {"largest * 2", [](FpuState& s) { FpuAdd(s, kLargest, kLargest); }, kExOverflow,
       kExOverflow | kExPrecision},
      {"underflow to a subnormal", [](FpuState& s) { FpuDivide(s, kSmallestNormal, kThree); }, 0,
       kExUnderflow | kExPrecision},
      {"store underflows to zero", [](FpuState& s) { FpuToDouble(s, kSmallestNormal); }, 0,
       kExUnderflow | kExPrecision},
      {"inexact 1 / 3", [](FpuState& s) { FpuDivide(s, kOne, kThree); }, 0, kExPrecision},
      {"denormal operand", [](FpuState& s) { FpuAdd(s, kDenormal, kOne); }, 0,
       kExDenormal | kExPrecision},
  };
  for (const FaultCase& c : cases) {
    EXPECT_EQ(FaultOf(kProgramWord, c.operation), c.fault_under_program_word) << c.name;
    FpuState masked;
    EXPECT_EQ(FaultOf(kAllMasked, c.operation, &masked), 0U) << c.name;
    // Flags are compared in full only for the masked run, where the operation has completed.
    EXPECT_EQ(masked.status, c.flags_when_masked) << c.name;
  }
}

TEST_F(FpuFaultTest, MaskedConditionsGiveTheDefaultResults) {
  FpuState state;
  // Only results are checked here; the flags pile up in this one state.
  ResetFpu(state, kAllMasked);
  EXPECT_EQ(FpuToDouble(state, kBeyondDouble), 0x7FF0000000000000ULL);
  EXPECT_EQ(FpuSubtract(state, kInfinity, kInfinity),
            Extended::Make(true, 0x7FFF, 0xC000000000000000ULL));
  EXPECT_EQ(FpuDivide(state, FpuNegate(kOne), kZero), FpuNegate(kInfinity));
  EXPECT_EQ(FpuMultiply(state, kLargest, kLargest), kInfinity);
  EXPECT_EQ(FpuCompare(state, kQuietNaN, kQuietNaN), FpuOrder::kUnordered);
}

TEST_F(FpuFaultTest, HighestPriorityConditionIsDelivered) {
  // Everything unmasked, precision and rounding as the program has them.
  constexpr std::uint16_t kNoMasks = 0x1300;
  // The product is inexact as well, since 3 * (2^64 - 1) needs 66 bits, yet the denormal operand
  // is what gets reported.
  EXPECT_EQ(FaultOf(kNoMasks, [](FpuState& s) { FpuMultiply(s, kDenormal, kLargest); }),
            kExDenormal);
  EXPECT_EQ(FaultOf(kNoMasks, [](FpuState& s) { FpuAdd(s, kLargest, kLargest); }), kExOverflow);
  EXPECT_EQ(FaultOf(kNoMasks, [](FpuState& s) { FpuDivide(s, kOne, kThree); }), kExPrecision);
  // An exact tiny result is an underflow only while underflow is unmasked.
  EXPECT_EQ(FaultOf(kNoMasks, [](FpuState& s) { FpuMultiply(s, kSmallestNormal, kHalf); }),
            kExUnderflow);
  // 2^-16382 * 2^-1 is 2^-16383, which a subnormal holds exactly, so with underflow masked not
  // even its flag is set.
  FpuState masked;
  EXPECT_EQ(FaultOf(
                kAllMasked, [](FpuState& s) { FpuMultiply(s, kSmallestNormal, kHalf); }, &masked),
            0U);
  EXPECT_EQ(masked.status, 0);
}

TEST_F(FpuFaultTest, FaultedStoreReturnsNothingAndKeepsTheFlag) {
  FpuState state;
  std::uint64_t cell = 0x1234;
  // The handler throws out of FpuToDouble before the assignment, so cell keeps 0x1234. The state
  // is still copied out, with overflow flagged.
  EXPECT_EQ(FaultOf(
                kProgramWord,
                [&cell](FpuState& s) { cell = FpuToDouble(s, FpuNegate(kBeyondDouble)); }, &state),
            kExOverflow);
  EXPECT_EQ(cell, 0x1234U);
  EXPECT_NE(state.status & kExOverflow, 0);
}

TEST(FpuControlWord, ResetClearsFlagsAndLoadsTheWord) {
  FpuState state;
  ASSERT_TRUE(ResetFpu(state, kAllMasked));
  // Everything is masked, so this only sets the precision flag, giving the reset below something
  // to clear.
  FpuDivide(state, kOne, kThree);
  EXPECT_EQ(state.status, kExPrecision);
  ASSERT_TRUE(ResetFpu(state, kProgramWord));
  EXPECT_EQ(state.status, 0);
  EXPECT_EQ(state.control, kProgramWord);
  ASSERT_TRUE(LoadControlWord(state, kAllMasked));
  EXPECT_EQ(state.control, kAllMasked);
  EXPECT_EQ(FpuState{}.control, kPowerOnControlWord);
}

TEST(FpuControlWord, OtherPrecisionOrRoundingIsRefusedAndChangesNothing) {
  FpuState state;
  ASSERT_TRUE(ResetFpu(state, kAllMasked));
  // Leaves a flag set, so that a refused reset which had already cleared the status would be
  // noticed.
  FpuDivide(state, kOne, kThree);
  const FpuState before = state;
  // 0x1232 differs from the accepted 0x1332 in the precision bits and 0x1732 in the rounding bits;
  // the mask bits are the same in all three.
  EXPECT_FALSE(LoadControlWord(state, 0x1232));
  EXPECT_FALSE(ResetFpu(state, 0x1732));
  EXPECT_EQ(state.control, before.control);
  EXPECT_EQ(state.status, before.status);
  EXPECT_NE(std::string(UnsupportedControl(0x1232)).find("precision"), std::string::npos);
  EXPECT_NE(std::string(UnsupportedControl(0x1732)).find("rounding"), std::string::npos);
  EXPECT_EQ(UnsupportedControl(0x1332), nullptr);
}

TEST(FpuFaultPriority, TheUnitReportsTheHighestPriorityConditionOnly) {
  // Each row leaves out the conditions that won above it, so together the rows fix the whole
  // order: invalid, denormal, zero-divide, overflow, underflow, precision.
  const struct {
    std::uint16_t unmasked;
    std::uint16_t reported;
  } cases[] = {
      {kExAll, kExInvalid},
      {kExDenormal | kExZeroDivide | kExPrecision, kExDenormal},
      {kExZeroDivide | kExOverflow, kExZeroDivide},
      {kExOverflow | kExUnderflow | kExPrecision, kExOverflow},
      {kExUnderflow | kExPrecision, kExUnderflow},
      {kExPrecision, kExPrecision},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HighestPriorityCondition(c.unmasked), c.reported) << c.unmasked;
}

}  // namespace
}  // namespace repair::x87

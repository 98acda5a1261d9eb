/*
 * Checks how the floating-point control word is chosen, loaded and obeyed. A recording fake stands
 * in for the keyboard query and the settings store, so the tests can assert both the resulting
 * word and the order of calls that led to it. Later tests run arithmetic on a local FpuState,
 * first with all exceptions masked, where results are infinities and NaNs, then under the default
 * word, where the same operations fault. Those faults end the process, so they run as death tests
 * and are told apart by exit status and text.
 */
#include "app/floating_point.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/default_control_word.h"
#include "app/replacement.h"
#include "platform/fault.h"
#include "runtime/float_fault.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::app {
namespace {

// A machine with a keyboard query and a settings store; records every call.
class FakeSource final : public MaskSettingSource {
 public:
  // The defaults pass the keyboard test and open the key, so a test sets just the field it is
  // about.
  std::int32_t type = 7;
  std::int32_t subtype = 0x0D00;
  bool key_exists = true;
  std::optional<std::vector<std::uint8_t>> value;  // empty: no such value
  std::vector<std::string> calls;
  // Capacity given to the last query; stays 0 when no query was made.
  std::uint32_t offered = 0;

  std::int32_t KeyboardType(std::int32_t which) override {
    calls.push_back("type" + std::to_string(which));
    return which == 0 ? type : subtype;
  }
  bool OpenKey() override {
    calls.push_back("open");
    return key_exists;
  }
  void QueryMaskValue(std::uint8_t* bytes, std::uint32_t capacity) override {
    calls.push_back("query");
    offered = capacity;
    // The caller's buffer is left as it was, which is how a missing value keeps the word
    // unchanged.
    if (!value) return;
    // A short value leaves the remaining bytes of the buffer alone, and a long one is cut at
    // capacity.
    for (std::size_t i = 0; i < value->size() && i < capacity; ++i) bytes[i] = (*value)[i];
  }
  void CloseKey() override { calls.push_back("close"); }
};

TEST(KeyboardTest, PassesOnlyForTypeSevenWithItsSubtypes) {
  struct Case {
    std::int32_t type, subtype;
    bool passes;
  };
  // The low byte of the subtype is free (0x0D7F and 0x04FF pass), but the whole byte above it
  // counts: 0x1D00 fails although its low nibble there is D.
  const Case cases[] = {
      {7, 0x0D00, true},  {7, 0x0D7F, true},  {7, 0x0400, true},  {7, 0x04FF, true},
      {7, 0x0500, false}, {7, 0x1D00, false}, {7, 0x0000, false}, {7, 0x000D, false},
      {4, 0x0D00, false}, {0, 0x0400, false}, {8, 0x0D00, false}, {-1, 0x0D00, false},
  };
  for (const Case& c : cases) {
    FakeSource source;
    source.type = c.type;
    source.subtype = c.subtype;
    EXPECT_EQ(KeyboardTestPasses(source), c.passes) << c.type << " " << std::hex << c.subtype;
  }
}

TEST(KeyboardTest, SubtypeAskedOnlyForTypeSeven) {
  FakeSource seven;
  KeyboardTestPasses(seven);
  EXPECT_EQ(seven.calls, (std::vector<std::string>{"type0", "type1"}));
  FakeSource other;
  other.type = 4;
  KeyboardTestPasses(other);
  EXPECT_EQ(other.calls, (std::vector<std::string>{"type0"}));
}

TEST(MaskSetting, FailingKeyboardTestReadsNoSetting) {
  FakeSource source;
  source.type = 4;
  source.value = std::vector<std::uint8_t>{0x3F, 0, 0, 0};
  EXPECT_EQ(ControlWordFromSetting(0x1332, source), 0x1332);
  EXPECT_EQ(source.calls, (std::vector<std::string>{"type0"}));
}

TEST(MaskSetting, OnlyTheSixMaskBitsChange) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::uint16_t word;
  };
  // The starting word 0x1332 has 0x32 in its low six bits; these are replaced by the setting's.
  // For C1 0C, 0xC1 & 0x3F is 0x01, giving 0x1301, and the second byte, which would touch the
  // rounding bits, is dropped.
  const Case cases[] = {
      {{0x3F, 0x00, 0x00, 0x00}, 0x133F},
      {{0x00, 0x00, 0x00, 0x00}, 0x1300},
      {{0xFF, 0xFF, 0xFF, 0xFF}, 0x133F},  // precision, rounding, bit 12 stay
      {{0xC1, 0x0C, 0x00, 0x00}, 0x1301},
      {{0x37, 0x00, 0x00, 0x00, 0x3F}, 0x1337},  // only four bytes are offered
  };
  for (const Case& c : cases) {
    FakeSource source;
    source.value = c.bytes;
    EXPECT_EQ(ControlWordFromSetting(0x1332, source), c.word) << std::hex << unsigned{c.bytes[0]};
    EXPECT_EQ(source.offered, 4U);
  }
}

TEST(MaskSetting, ShortValueOverwritesFromTheLowestByte) {
  // w starts as the word; a one-byte value replaces its low byte only, and the
  // higher bytes of w play no part in the result anyway.
  FakeSource one;
  one.value = std::vector<std::uint8_t>{0x01};
  EXPECT_EQ(ControlWordFromSetting(0x1332, one), 0x1301);
  FakeSource none;
  // Present but of length zero, unlike an absent value: no byte is overwritten, so the word's own
  // mask bits go back in.
  none.value = std::vector<std::uint8_t>{};
  EXPECT_EQ(ControlWordFromSetting(0x1332, none), 0x1332);
}

TEST(MaskSetting, MissingValueOrKeyLeavesTheWord) {
  FakeSource no_value;
  EXPECT_EQ(ControlWordFromSetting(0x1332, no_value), 0x1332);
  // The key is closed even though the query found nothing; after a failed open, below, neither
  // query nor close may follow.
  EXPECT_EQ(no_value.calls, (std::vector<std::string>{"type0", "type1", "open", "query", "close"}));

  FakeSource no_key;
  no_key.key_exists = false;
  no_key.value = std::vector<std::uint8_t>{0x3F, 0, 0, 0};
  EXPECT_EQ(ControlWordFromSetting(0x1332, no_key), 0x1332);
  EXPECT_EQ(no_key.calls, (std::vector<std::string>{"type0", "type1", "open"}));
}

TEST(MaskSetting, KeyClosedOnceWheneverItOpened) {
  for (const auto& value : {std::optional<std::vector<std::uint8_t>>{},
                            std::optional<std::vector<std::uint8_t>>{{0x3F}},
                            std::optional<std::vector<std::uint8_t>>{{0x3F, 0, 0, 0}}}) {
    FakeSource source;
    source.value = value;
    ControlWordFromSetting(0x1332, source);
    // Stops the test here on an empty list, as back() on an empty vector is undefined.
    ASSERT_FALSE(source.calls.empty());
    EXPECT_EQ(source.calls.back(), "close");
    EXPECT_EQ(std::count(source.calls.begin(), source.calls.end(), "close"), 1);
  }
}

// Restores the process-wide word and the unit after each test.
class Environment : public ::testing::Test {
 protected:
  void TearDown() override {
    // Must come before the reset, which loads the unit from this variable; in the other order the
    // unit would keep the last test's word.
    DefaultControlWord = kInitialControlWord;
    ResetFloatingPoint();
  }
};

TEST_F(Environment, PlatformHasNoSettingSoTheWordStaysDefault) {
  EXPECT_FALSE(KeyboardTestPasses(PlatformMaskSettingSource()));
  InitFloatingPoint();
  EXPECT_EQ(DefaultControlWord, 0x1332);
  EXPECT_EQ(x87::CurrentFpu().control, 0x1332);
}

TEST_F(Environment, InitLoadsTheSettingIntoTheUnit) {
  FakeSource source;
  source.value = std::vector<std::uint8_t>{0x3F, 0, 0, 0};
  // A flag raised beforehand, so that the zero checked below shows that initialization clears the
  // status.
  x87::CurrentFpu().status = x87::kExPrecision;
  InitFloatingPoint(source);
  EXPECT_EQ(DefaultControlWord, 0x133F);
  EXPECT_EQ(x87::CurrentFpu().control, 0x133F);
  EXPECT_EQ(x87::CurrentFpu().status, 0);
}

TEST_F(Environment, ResetClearsFlagsAndLoadsTheDefaultWord) {
  // Differs from the default word, so the check below can tell a load from a word left in place.
  x87::CurrentFpu().control = 0x037F;
  x87::CurrentFpu().status = x87::kExAll;
  ResetFloatingPoint();
  EXPECT_EQ(x87::CurrentFpu().control, 0x1332);
  EXPECT_EQ(x87::CurrentFpu().status, 0);
}

constexpr std::uint64_t kPlusInf = 0x7FF0000000000000;
constexpr std::uint64_t kMinusInf = 0xFFF0000000000000;
constexpr std::uint64_t kMinusOne = 0xBFF0000000000000;
// About 1e400: far above the double range, well inside the extended one.
constexpr x87::Extended kHuge =
    x87::Extended::Make(false, x87::Extended::kBias + 1329, x87::Extended::kIntegerBit);

// An exponent of all ones with a non-zero fraction; the infinities share that exponent but have a
// zero fraction. The sign is ignored.
bool IsNan(std::uint64_t bits) {
  return (bits & kPlusInf) == kPlusInf && (bits & 0x000FFFFFFFFFFFFF) != 0;
}

TEST(AllMasked, OverflowingStoreGivesInfinity) {
  x87::FpuState state;
  state.control = 0x133F;
  EXPECT_EQ(x87::FpuToDouble(state, kHuge), kPlusInf);
  EXPECT_EQ(x87::FpuToDouble(state, x87::FpuNegate(kHuge)), kMinusInf);
}

TEST(AllMasked, OppositeInfinitiesGiveNanInTheCell) {
  x87::FpuState state;
  state.control = 0x133F;
  // The outer zeros are guards around the three cells at indices 1 to 3. Cell 2 becomes the mean
  // of +inf and -inf, a NaN; cell 3 becomes (-1 + 0) / 2 = -0.5, which is 0xBFE0000000000000, and
  // would be NaN if it used the new cell 2.
  std::uint64_t cells[] = {0, kPlusInf, kMinusOne, kMinusInf, 0};
  ReplaceNegatives(state, cells, 3);
  EXPECT_TRUE(IsNan(cells[2])) << std::hex << cells[2];
  // -inf is itself replaced from -1 as read and the guard.
  EXPECT_EQ(cells[3], 0xBFE0000000000000U);
}

[[noreturn]] void ReportFaultCode(const platform::FaultRecord& fault) {
  char text[] = "fault 00000000\n";
  static constexpr char kHex[] = "0123456789ABCDEF";
  // Fills the eight zeros after "fault " from the highest nibble down: for C0000091, i = 0 shifts
  // by 28 and puts C at text[6], and i = 7 shifts by 0 and puts 1 at text[13].
  for (int i = 0; i < 8; ++i) text[6 + i] = kHex[(fault.code >> (28 - 4 * i)) & 0xFU];
  // Written to standard error, where the death tests look for their pattern, without the
  // terminating null.
  const ssize_t ignored = write(2, text, sizeof text - 1);
  static_cast<void>(ignored);
  // Status 9 marks a delivered fault; the callers below end with 0 when none came.
  _exit(9);
}

// The unit's faults reach the platform's dispatch as in the program.
void CatchFaultsAsTheProgramDoes() {
  x87::SetFpuFaultHandler(&runtime::DeliverFloatFault);
  platform::SetFaultHandler(ReportFaultCode);
}

void StoreHugeUnderDefaultWord() {
  CatchFaultsAsTheProgramDoes();
  x87::FpuState state;
  state.control = kInitialControlWord;
  // The result is dropped, as the store should not return: the default word 0x1332 has the
  // overflow mask 0x08 clear. Going on to the exit with 0 fails the test.
  x87::FpuToDouble(state, kHuge);
  _exit(0);
}

void MeanOfOppositeInfinitiesUnderDefaultWord() {
  CatchFaultsAsTheProgramDoes();
  x87::FpuState state;
  state.control = kInitialControlWord;
  std::uint64_t cells[] = {0, kPlusInf, kMinusOne, kMinusInf, 0};
  // Adding +inf and -inf is an invalid operation, whose mask 0x01 is also clear in 0x1332.
  ReplaceNegatives(state, cells, 3);
  _exit(0);
}

// A word with another precision or rounding is refused, never ignored: a
// line on standard error, and the run ends with status 3.
void ResetUnder(std::uint16_t word) {
  DefaultControlWord = word;
  ResetFloatingPoint();
  _exit(0);
}

TEST(DefaultWordDeathTest, AWordTheUnitCannotTakeEndsTheRunWithStatusThree) {
  // 0x1232 & 0x0300 is 0x0200, not extended precision. 0x1732 passes that check and fails the
  // next, as 0x1732 & 0x0C00 is 0x0400, not round to nearest.
  EXPECT_EXIT(ResetUnder(0x1232), ::testing::ExitedWithCode(3), "unsupported precision control");
  EXPECT_EXIT(ResetUnder(0x1732), ::testing::ExitedWithCode(3), "unsupported rounding control");
}

TEST(DefaultWordDeathTest, OverflowingStoreFaults) {
  EXPECT_EXIT(StoreHugeUnderDefaultWord(), ::testing::ExitedWithCode(9), "fault C0000091");
}

TEST(DefaultWordDeathTest, OppositeInfinitiesFaultInvalid) {
  EXPECT_EXIT(MeanOfOppositeInfinitiesUnderDefaultWord(), ::testing::ExitedWithCode(9),
              "fault C0000090");
}

}  // namespace
}  // namespace repair::app

/*
 * Checks how a count becomes an array length and a byte size, what the created storage holds, and
 * how a refused creation is reported. Creations that fail run in a child process: CreateAndExit
 * installs ReportRaise as the error hook, and the hook writes one line and exits with 7, both of
 * which EXPECT_EXIT compares. The tests that limit or measure memory are left out under
 * AddressSanitizer, which reserves address space and memory of its own.
 */
#include "app/value_array.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "runtime/error_hooks.h"
#include "runtime/run_error.h"

#if defined(__SANITIZE_ADDRESS__)
#define REPAIR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define REPAIR_ASAN 1
#endif
#endif

namespace repair::app {
namespace {

TEST(ValueArrayLength, WrapsInThirtyTwoBits) {
  struct Case {
    std::int32_t count, length;
  };
  // The length is the count plus 2, so 2147483646 gives 2^31, which wraps to INT_MIN.
  const Case cases[] = {
      {-3, -1},
      {-2, 0},
      {-1, 1},
      {0, 2},
      {3, 5},
      {268435452, 268435454},
      {2147483645, INT_MAX},
      {2147483646, INT_MIN},
      {2147483647, INT_MIN + 1},
      {INT_MIN, INT_MIN + 2},
  };
  for (const Case& c : cases) EXPECT_EQ(ValueArrayLength(c.count), c.length) << c.count;
}

TEST(ValueArrayLength, OutcomeFromTheByteCounts) {
  struct Case {
    std::int32_t length;
    LengthOutcome outcome;
  };
  // Two limits apply in turn. The cells alone must fit signed 32 bits, then the cells with their
  // 8-byte header. Length 268435455 passes the first with 2147483640 bytes and fails the second
  // with 2147483648.
  const Case cases[] = {
      {INT_MIN, LengthOutcome::kRangeError},
      {-1, LengthOutcome::kRangeError},
      {0, LengthOutcome::kEmpty},
      {1, LengthOutcome::kAllocate},
      {268435454, LengthOutcome::kAllocate},     // 2147483640 bytes: the largest request
      {268435455, LengthOutcome::kOutOfMemory},  // 2^31 bytes with the header
      {268435456, LengthOutcome::kRangeError},   // 8 * 2^28 leaves signed 32 bits
      {INT_MAX, LengthOutcome::kRangeError},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyLength(c.length), c.outcome) << c.length;
  }
  EXPECT_EQ(StorageBytes(268435454), 2147483640U);
}

TEST(CreateValueArray, ZeroFilledWithHeader) {
  for (const std::int32_t count : {-1, 0, 3, 100000}) {
    const ValueArray array = CreateValueArray(count);
    ASSERT_NE(array.cells, nullptr);
    ASSERT_EQ(array.length, count + 2);
    for (std::int32_t i = 0; i < array.length; ++i)
      ASSERT_EQ(array.cells[i], 0U) << count << " " << i;
    std::int32_t header[2];
    // The header is two 32-bit words just before the first cell. The allocation begins there, so
    // the pointer given to free has to go back by the same 8 bytes.
    std::memcpy(header, reinterpret_cast<const unsigned char*>(array.cells) - 8, sizeof header);
    EXPECT_EQ(header[0], 1);  // reference count
    EXPECT_EQ(header[1], count + 2);
    // The program keeps its array to the end; a test gives it back.
    std::free(reinterpret_cast<unsigned char*>(array.cells) - 8);
  }
}

TEST(CreateValueArray, EmptyHasNoStorage) {
  const ValueArray array = CreateValueArray(-2);
  EXPECT_EQ(array.cells, nullptr);
  EXPECT_EQ(array.length, 0);
}

// In the child: says which kind was raised and whether the address lies just
// inside CreateValueArray, then ends with a status of its own.
[[noreturn]] void ReportRaise(runtime::RunErrorKind kind, std::uintptr_t address) {
  const auto start = reinterpret_cast<std::uintptr_t>(&CreateValueArray);
  // Indexes 5 and 14 are the two zeros, overwritten below. Each has room for one digit, so the
  // kind must stay below 10.
  char text[] = "kind 0 inside 0\n";
  text[5] = static_cast<char>('0' + static_cast<int>(kind));
  text[14] = (address > start && address - start < 4096) ? '1' : '0';
  const ssize_t ignored = write(2, text, sizeof text - 1);
  static_cast<void>(ignored);
  _exit(7);
}

// For a child process only, since it replaces the hook and never returns. Exit status 0 means that
// the creation succeeded, which a test expecting 7 then reports.
void CreateAndExit(std::int32_t count) {
  runtime::RunErrorHook = ReportRaise;
  CreateValueArray(count);
  _exit(0);
}

TEST(CreateValueArrayDeathTest, FailuresAreChargedToTheCreation) {
  struct Case {
    std::int32_t count;
    const char* report;
  };
  // Kind 4 goes with a range error and kind 1 with out of memory: 268435453 gives length
  // 268435455, the only one here refused for its header.
  const Case cases[] = {
      {-3, "kind 4 inside 1"},         {INT_MIN, "kind 4 inside 1"},
      {2147483646, "kind 4 inside 1"}, {2147483647, "kind 4 inside 1"},
      {268435453, "kind 1 inside 1"},  {268435454, "kind 4 inside 1"},
      {2147483645, "kind 4 inside 1"},
  };
  for (const Case& c : cases) {
    EXPECT_EXIT(CreateAndExit(c.count), ::testing::ExitedWithCode(7), c.report) << c.count;
  }
}

#ifndef REPAIR_ASAN
// The length 200000002 is within the permitted range, so it is the allocation that fails. The
// limit stays for the life of the process, so this too belongs in a child.
void CreateUnderOneGigabyteLimit() {
  const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
  setrlimit(RLIMIT_AS, &limit);
  CreateAndExit(200000000);  // 1.6 GB
}

TEST(CreateValueArrayDeathTest, StorageRefusedIsOutOfMemory) {
#ifdef REPAIR_UNDER_EMULATOR
  GTEST_SKIP()
      << "qemu-user does not pass an address-space limit on to the host, so nothing is refused";
#endif
  EXPECT_EXIT(CreateUnderOneGigabyteLimit(), ::testing::ExitedWithCode(7), "kind 1 inside 1");
}

// A peak never falls, so the difference of two readings is the growth between them.
long PeakKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Writing zeros to every cell would raise the peak by about 2 GB, far over the 64 MB allowed here.
void CreateLargestAndMeasure() {
  const long before = PeakKilobytes();
  const ValueArray array = CreateValueArray(268435452);
  const bool ok = array.length == 268435454 && PeakKilobytes() - before < 64L * 1024;
  _exit(ok ? 0 : 1);
}

TEST(CreateValueArrayDeathTest, UntouchedCellsCostNoMemory) {
  // The largest array that may be created: 2 GB of cells, of which only the
  // page with the header is touched.
  EXPECT_EXIT(CreateLargestAndMeasure(), ::testing::ExitedWithCode(0), "");
}
#endif

}  // namespace
}  // namespace repair::app

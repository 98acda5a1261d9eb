#include "console/scan_real.h"

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace repair::console {
namespace {

// Two pages, the second unreadable: bytes placed to end where it starts.
class GuardedBytes {
 public:
  GuardedBytes() : page_(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))) {
    void* const map =
        mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) return;
    base_ = static_cast<std::uint8_t*>(map);
    if (mprotect(base_ + page_, page_, PROT_NONE) != 0) {
      munmap(base_, 2 * page_);
      base_ = nullptr;
    }
  }
  ~GuardedBytes() {
    if (base_ != nullptr) munmap(base_, 2 * page_);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;

  bool Ready() const { return base_ != nullptr; }
  // Room for `size` bytes right before the unreadable page.
  std::uint8_t* Last(std::size_t size) { return base_ + page_ - size; }

 private:
  std::size_t page_;
  std::uint8_t* base_ = nullptr;
};

void ExpectSameScan(const ScannedReal& got, const ScannedReal& want, std::string_view what) {
  EXPECT_EQ(got.form, want.form) << what;
  if (want.form == RealForm::kUnfinished) return;
  EXPECT_EQ(got.negative, want.negative) << what;
  EXPECT_EQ(got.length, want.length) << what;
  EXPECT_EQ(got.exact_end, want.exact_end) << what;
  EXPECT_EQ(got.digits_end, want.digits_end) << what;
  EXPECT_EQ(got.scale, want.scale) << what;
  EXPECT_EQ(got.mantissa, want.mantissa) << what;
}

// With the token's limit kScanReachPastLimit bytes before an unreadable page,
// a load past the reach faults. The bytes from the limit on are digits with
// a point somewhere (or none) there, and blanks in a roomy copy: the scans
// must agree, since none of those bytes is taken. Each token at the limit
// (ending there or running on) and followed by a delimiter below it.
TEST(ScanReal, LoadsNothingPastItsReachAndTakesNothingFromTheLimitOn) {
  GuardedBytes guarded;
  ASSERT_TRUE(guarded.Ready());
  const std::string_view tokens[] = {
      "-",
      "+",
      ".",
      "-.",
      "5",
      "-5",
      "1.",
      ".5",
      "e5",
      "-e",
      "1e",
      "1e+",
      "1e-5",
      "2.5E+12",
      "1x",
      "1.2.3",
      "123456789012345",     // fifteen digits
      "-1234567890123456",   // sixteen: the general loop
      "12345678901234567",   // seventeen
      "1234567.12345678",    // a block of mantissa exactly
      "-1234567.123456789",  // its fraction past the block
      "123456789.123456789",
      "18446744073709551616",  // 2^64: past exactness
      "1234567890123456789012345678901234567890.123456789012345678901",
  };
  for (const std::string_view token : tokens) {
    const auto length = static_cast<std::uint32_t>(token.size());
    for (const bool delimited : {false, true}) {
      const std::uint32_t limit = delimited ? length + 1 : length;
      const std::size_t size = limit + kScanReachPastLimit;
      std::uint8_t* const text = guarded.Last(size);
      std::string roomy(size + 64, ' ');
      roomy.replace(0, length, token);
      // A point at each place past the limit, or none (point == size).
      for (std::size_t point = limit; point <= size; ++point) {
        std::memset(text, '7', size);
        if (point < size) text[point] = '.';
        std::memcpy(text, token.data(), length);
        if (delimited) text[length] = ' ';
        for (const bool limit_ends : {false, true}) {
          const std::string what =
              std::string(token) + (delimited ? " delimited" : " at the limit") +
              (limit_ends ? ", ends there" : ", runs on") + ", point at " + std::to_string(point);
          const ScannedReal got = ScanReal(text, limit, limit_ends);
          const ScannedReal want =
              ScanReal(reinterpret_cast<const std::uint8_t*>(roomy.data()), limit, limit_ends);
          ExpectSameScan(got, want, what);
        }
      }
    }
  }
}

}  // namespace
}  // namespace repair::console

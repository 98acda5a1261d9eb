/*
 * Checks the two-line text that FormatErrorReport builds from an error object and an address:
 * class, module and offset on the first line, the message on the second. The fixture records the
 * program's own module before each test, since the reports name it and count offsets from it.
 * Expected values come from sources apart from the formatter, such as /proc/self/maps for the load
 * address. The cases then cover addresses inside the program, in a library and in no module, the
 * closing dot, and cutting at the capacity.
 */
#include "runtime/error_report.h"

#include <gnu/libc-version.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/module.h"

namespace repair::runtime {
namespace {

// readlink does not terminate what it writes, so the string is built from the returned length. A
// failure gives an empty string.
std::string OwnPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
  return n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string();
}

// The test program's load address, read independently of the module lookup:
// the start of its first mapping in /proc/self/maps.
std::uintptr_t LoadAddressFromMaps() {
  std::ifstream maps("/proc/self/maps");
  const std::string own = OwnPath();
  std::string line;
  while (std::getline(maps, line)) {
    // The path is the last field of a maps line, so the end of the line is compared. The size test
    // comes first because the subtraction is unsigned and would wrap on a shorter line.
    if (line.size() < own.size() || line.compare(line.size() - own.size(), own.size(), own) != 0)
      continue;
    // A line starts with "start-end" in bare hex, so the text before the dash is the start. The
    // kernel lists mappings in ascending order, which makes the first match the lowest.
    return static_cast<std::uintptr_t>(std::stoull(line.substr(0, line.find('-')), nullptr, 16));
  }
  return 0;
}

// The buffer has a fixed 1024 bytes, so capacity must not be larger; smaller values test the cut.
// The returned length has to index the terminator, so it does not count it.
std::string Report(const TObject* error, std::uintptr_t address, std::size_t capacity = 1024) {
  char buffer[1024];
  const std::size_t length = FormatErrorReport(error, address, buffer, capacity);
  EXPECT_EQ(buffer[length], '\0');
  return std::string(buffer, length);
}

std::string Hex8(std::uint64_t value) {
  char text[32];
  std::snprintf(text, sizeof text, "%08" PRIX64, value);
  return text;
}

class FormatErrorReportTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::RecordOwnModule(); }
};

// A function whose address is sure to lie in this program's code. noinline and the empty asm keep
// it a real function; it is never called.
[[gnu::noinline]] void SomeCodeOfThisProgram() {
  asm volatile("");
}

TEST_F(FormatErrorReportTest, AddressInNoModuleIsChargedToTheProgramLessTheCodeOffset) {
  // The worked example's shape: its 83 bytes less the CR LF of the second write,
  // with "runtime_tests" in place of "repair.exe" (13 characters instead of 10).
  const EInOutError error("Invalid numeric input", 106);
  // No module holds 0x2A2C, so the report takes off the code offset 0x1000 and prints 00001A2C.
  const std::string report = Report(&error, 0x1A2C + 0x1000);
  EXPECT_EQ(report,
            "Exception EInOutError in module runtime_tests at 00001A2C.\r\n"
            "Invalid numeric input.\r\n");
  EXPECT_EQ(report.size(), 83U - 2U - 10U + 13U);
}

TEST_F(FormatErrorReportTest, OffsetWrapsBelowTheCodeOffsetAndZeroStaysZero) {
  const ERangeError error("Range check error");
  EXPECT_EQ(Report(&error, 0),
            "Exception ERangeError in module runtime_tests at 00000000.\r\n"
            "Range check error.\r\n");
  // 0x10 - 0x1000 wraps in 32 bits to FFFFF010, also where addresses have 64 bits. Zero above is a
  // special case and is not reduced.
  EXPECT_EQ(Report(&error, 0x10),
            "Exception ERangeError in module runtime_tests at FFFFF010.\r\n"
            "Range check error.\r\n");
}

TEST_F(FormatErrorReportTest, AddressInTheProgramIsAnOffsetFromItsLoadAddress) {
  const std::uintptr_t base = LoadAddressFromMaps();
  ASSERT_NE(base, 0U);
  const auto address = reinterpret_cast<std::uintptr_t>(&SomeCodeOfThisProgram);
  const EOverflow error("Floating point overflow");
  // Inside a known module the offset is the plain distance from the load address, with no 0x1000
  // taken off.
  EXPECT_EQ(Report(&error, address), "Exception EOverflow in module runtime_tests at " +
                                         Hex8(address - base) +
                                         ".\r\nFloating point overflow.\r\n");
}

TEST_F(FormatErrorReportTest, AddressInALibraryNamesTheLibrary) {
  // A function of the C library that no sanitizer replaces.
  const auto address = reinterpret_cast<std::uintptr_t>(&gnu_get_libc_version);
  const EDivByZero error("Division by zero");
  const std::string report = Report(&error, address);
  // rfind with position 0 tests for a prefix. The offset after it depends on the installed C
  // library, so it is left out.
  EXPECT_EQ(report.rfind("Exception EDivByZero in module libc.so.6 at ", 0), 0U) << report;
}

TEST_F(FormatErrorReportTest, DotFollowsAMessageThatDoesNotEndInOne) {
  struct Case {
    const char* message;
    const char* tail;
  };
  // A full stop alone suppresses the added dot; "!" and "?" still get one. An empty message gets
  // none, but its line end stays.
  const Case cases[] = {
      {"Range check error", "Range check error.\r\n"},
      {"Already stopped.", "Already stopped.\r\n"},
      {"Stop!", "Stop!.\r\n"},
      {"Why?", "Why?.\r\n"},
      {"", "\r\n"},
  };
  for (const Case& c : cases) {
    const Exception error(c.message);
    EXPECT_EQ(Report(&error, 0x2A2C),
              std::string("Exception Exception in module runtime_tests at 00001A2C.\r\n") + c.tail)
        << c.message;
  }
}

TEST_F(FormatErrorReportTest, ObjectThatIsNoExceptionHasNeitherMessageNorDot) {
  const TObject object;
  EXPECT_EQ(Report(&object, 0x2A2C),
            "Exception TObject in module runtime_tests at 00001A2C.\r\n\r\n");
}

TEST_F(FormatErrorReportTest, CutOneShortOfTheCapacity) {
  const EInOutError error("Invalid numeric input", 106);
  const std::string full = Report(&error, 0x2A2C);
  // The full text has 84 characters and needs 85 bytes with its terminator. Capacity 84 therefore
  // loses the final line feed, and capacity 1 leaves an empty string.
  for (const std::size_t capacity : {1U, 2U, 40U, 83U, 84U}) {
    EXPECT_EQ(Report(&error, 0x2A2C, capacity), full.substr(0, capacity - 1)) << capacity;
  }
  EXPECT_EQ(full.size(), 84U);
  EXPECT_EQ(Report(&error, 0x2A2C, 85), full);
}

}  // namespace
}  // namespace repair::runtime

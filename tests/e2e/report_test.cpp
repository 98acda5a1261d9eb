// Runs that end in an error: the report on standard error, what standard
// output holds by then, the exit status, and where the report's offset points
// in the built program.
#include <elf.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/hex_pattern.h"

namespace repair::e2e {
namespace {

using test_support::MatchHex;

struct Report {
  bool matched = false;
  unsigned long offset = 0;
};

// Checks the whole of standard error against the report of one error with its
// class and message, and gives back the offset it names.
Report ExpectReport(const RunResult& result, const std::string& class_name,
                    const std::string& message) {
  std::vector<unsigned long> fields;
  Report report;
  report.matched = MatchHex(result.err,
                            "Exception " + class_name + " in module repair at ########.\r\n" +
                                message + "\r\n\r\n",
                            &fields);
  EXPECT_TRUE(report.matched) << Describe(result);
  if (report.matched) report.offset = fields[0];
  EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
  return report;
}

RunResult RunWith(const std::string& input, Stdin in = Stdin::kPipe, Stdout out = Stdout::kPipe,
              Stderr err = Stderr::kPipe) {
  RunOptions options;
  options.input = input;
  options.in = in;
  options.out = out;
  options.err = err;
  return RunProgram(options);
}

TEST(ErrorReport, InvalidCountShowsOnlyThePrompt) {
  const RunResult result = RunWith("abc\r\n");
  ExpectReport(result, "EInOutError", "Invalid numeric input.");
  EXPECT_EQ(result.out, "N: ");
  // The worked example's 83 bytes with "repair" (6 characters) for "repair.exe".
  EXPECT_EQ(result.err.size(), 83U - 4U);
}

TEST(ErrorReport, InvalidValuePrintsNothingOfTheList) {
  const RunResult result = RunWith("2\r\n1 x\r\n\r\n");
  ExpectReport(result, "EInOutError", "Invalid numeric input.");
  EXPECT_EQ(result.out, "N: a:\r\n");
}

TEST(ErrorReport, ErrorsOfTheValuesAndTheirArithmetic) {
  struct Case {
    const char* input;
    const char* class_name;
    const char* message;
    const char* out;
  };
  const Case cases[] = {
      {"-3\r\n", "ERangeError", "Range check error.", "N: "},
      {"1\r\n1e400\r\n\r\n", "EOverflow", "Floating point overflow.", "N: a:\r\n"},
      {"3\r\n1e5120 -1 -1e5120\r\n\r\n", "EInvalidOp", "Invalid floating point operation.",
       "N: a:\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const RunResult result = RunWith(c.input);
    ExpectReport(result, c.class_name, c.message);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(ErrorReport, PromptStillBufferedForAFileReachesItBeforeTheReport) {
  for (const Stdout out : {Stdout::kFile, Stdout::kPipe, Stdout::kTerminal}) {
    const RunResult result = RunWith("abc\r\n", Stdin::kPipe, out);
    ExpectReport(result, "EInOutError", "Invalid numeric input.");
    EXPECT_EQ(result.out, "N: ") << Describe(result);
  }
}

TEST(ErrorReport, StandardChannelsThatCannotBeUsed) {
  struct Case {
    Stdin in;
    Stdout out;
    const char* message;
    const char* seen;
  };
  const Case cases[] = {
      {Stdin::kClosed, Stdout::kPipe, "I/O error 104.", "N: "},
      {Stdin::kPipe, Stdout::kClosed, "I/O error 105.", ""},
      {Stdin::kPipe, Stdout::kDevFull, "I/O error 112.", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const RunResult result = RunWith("2\r\n1 2\r\n\r\n", c.in, c.out);
    ExpectReport(result, "EInOutError", c.message);
    EXPECT_EQ(result.out, c.seen);
  }
}

TEST(ErrorReport, ReportToAFileHasExactlyItsBytes) {
  const RunResult result = RunWith("abc\r\n", Stdin::kPipe, Stdout::kPipe, Stderr::kFile);
  ExpectReport(result, "EInOutError", "Invalid numeric input.");
  EXPECT_EQ(result.err.find('\0'), std::string::npos);
}

TEST(ErrorReport, StandardErrorClosedOrFullStillEndsWithStatusOne) {
  for (const Stderr err : {Stderr::kClosed, Stderr::kDevFull}) {
    const RunResult result = RunWith("abc\r\n", Stdin::kPipe, Stdout::kPipe, err);
    EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
    EXPECT_EQ(result.out, "N: ");
  }
}

TEST(ErrorReport, NoRuntimeErrorMessageAndStatusZeroAfterANormalRun) {
  const RunResult result = RunWith("1\r\n-5\r\n\r\n");
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
}

// Where a function lies in the program, as an offset from its load address.
struct Range {
  unsigned long begin = 0;
  unsigned long end = 0;
  bool Holds(unsigned long offset) const { return offset >= begin && offset < end; }
};

// The program's load address in its own link-time addresses: 0 for a
// position-independent program, its first loaded segment otherwise.
unsigned long LinkedBase(const char* path) {
  std::ifstream file(path, std::ios::binary);
  Elf64_Ehdr header{};
  file.read(reinterpret_cast<char*>(&header), sizeof header);
  if (!file || header.e_type == ET_DYN) return 0;
  unsigned long base = ~0UL;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment{};
    file.seekg(static_cast<std::streamoff>(header.e_phoff + std::uint64_t{static_cast<unsigned>(i)} * header.e_phentsize));
    file.read(reinterpret_cast<char*>(&segment), sizeof segment);
    if (segment.p_type == PT_LOAD && segment.p_vaddr < base) base = segment.p_vaddr;
  }
  return base == ~0UL ? 0 : base & ~0xFFFUL;
}

// The range of the function whose demangled name is `name`, from nm.
Range FunctionRange(const std::string& name) {
  const std::string command = std::string("nm -C -S --defined-only ") + ProgramPath() + " 2>/dev/null";
  // A fixed command on the test's own build output; no outside text reaches it.
  FILE* pipe = popen(command.c_str(), "r");  // NOLINT(cert-env33-c)
  if (pipe == nullptr) return {};
  std::string listing;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) listing.append(chunk, n);
  pclose(pipe);
  std::istringstream lines(listing);
  std::string line;
  const unsigned long base = LinkedBase(ProgramPath());
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, type;
    fields >> address >> size >> type;
    std::string symbol;
    std::getline(fields >> std::ws, symbol);
    if ((type == "T" || type == "t") && symbol == name) {
      const unsigned long begin = std::stoul(address, nullptr, 16) - base;
      return Range{begin, begin + std::stoul(size, nullptr, 16)};
    }
  }
  return {};
}

TEST(ErrorReport, OffsetsPointAtTheFailingCallsInTheProgram) {
  const Range driver = FunctionRange("repair::app::RunDriver()");
  const Range create = FunctionRange("repair::app::CreateValueArray(int)");
  if (driver.end == 0 || create.end == 0) GTEST_SKIP() << "nm cannot list the program's functions";

  const Report count = ExpectReport(RunWith("abc\r\n"), "EInOutError", "Invalid numeric input.");
  const Report value = ExpectReport(RunWith("2\r\n1 x\r\n"), "EInOutError", "Invalid numeric input.");
  const Report range = ExpectReport(RunWith("-3\r\n"), "ERangeError", "Range check error.");
  ASSERT_TRUE(count.matched && value.matched && range.matched);
  // After the count's CheckIo and after the one in the values loop: two places.
  EXPECT_NE(count.offset, value.offset);
  EXPECT_TRUE(driver.Holds(count.offset)) << std::hex << count.offset;
  EXPECT_TRUE(driver.Holds(value.offset)) << std::hex << value.offset;
  EXPECT_TRUE(create.Holds(range.offset)) << std::hex << range.offset;
}

}  // namespace
}  // namespace repair::e2e

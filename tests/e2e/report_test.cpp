// Runs that end in an error: the report on standard error, what standard
// output holds by then, the exit status, and where the report's offset points
// in the built program.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "e2e/symbols.h"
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
  report.matched = MatchHex(
      result.err,
      "Exception " + class_name + " in module repair at ########.\r\n" + message + "\r\n\r\n",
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

TEST(ErrorReport, OffsetsPointAtTheFailingCallsInTheProgram) {
  const Range driver = FunctionRange("repair::app::RunDriver()");
  const Range create = FunctionRange("repair::app::CreateValueArray(int)");
  if (!driver.Found() || !create.Found()) GTEST_SKIP() << "nm cannot list the program's functions";

  const Report count = ExpectReport(RunWith("abc\r\n"), "EInOutError", "Invalid numeric input.");
  const Report value =
      ExpectReport(RunWith("2\r\n1 x\r\n"), "EInOutError", "Invalid numeric input.");
  const Report range = ExpectReport(RunWith("-3\r\n"), "ERangeError", "Range check error.");
  ASSERT_TRUE(count.matched && value.matched && range.matched);
  // After the count's CheckIo and after the one in the values loop: two places.
  EXPECT_NE(count.offset, value.offset);
  EXPECT_TRUE(driver.Holds(count.offset)) << std::hex << count.offset;
  EXPECT_TRUE(driver.Holds(value.offset)) << std::hex << value.offset;
  EXPECT_TRUE(create.Holds(range.offset)) << std::hex << range.offset;
}

// The old platform's module paths stopped at 260 characters; the name after
// the last '/' is taken from the whole path here, however long.
TEST(ErrorReport, AProgramPathLongerThan260CharactersStillGivesItsName) {
  char base[] = "/tmp/repair-long-path-XXXXXX";
  ASSERT_NE(mkdtemp(base), nullptr);
  std::filesystem::path directory = base;
  // Components of 60 characters: the 260th character falls inside one of them.
  while (directory.native().size() < 300) directory /= std::string(60, 'd');
  std::filesystem::create_directories(directory);
  const std::filesystem::path program = directory / "repair";
  std::filesystem::copy_file(ProgramPath(), program);

  RunOptions options;
  options.input = "abc\r\n";
  options.program = program.native();
  const RunResult result = RunProgram(options);
  std::filesystem::remove_all(base);
  ExpectReport(result, "EInOutError", "Invalid numeric input.");
  EXPECT_EQ(result.out, "N: ");
}

// The operations whose faults the driver can meet, each in the function that
// holds its code: the store into a cell in the driver's value loop, the
// scaling step of a conversion, the sum of the replacement pass.
TEST(ErrorReport, FloatFaultsAreChargedToTheCodeThatPerformedThem) {
  const Range driver = FunctionRange("repair::app::RunDriver()");
  const Range scaling = FunctionRange("repair::console::ScaleInSteps(");
  const Range pass = FunctionRange("repair::app::ReplaceNegatives(");
  const Range entry = FunctionRange("main");
  if (!driver.Found() || !entry.Found()) GTEST_SKIP() << "nm cannot list the program's functions";
  // Each its own function, which no caller took in.
  ASSERT_TRUE(scaling.Found() && pass.Found());

  struct Case {
    const char* input;
    const char* class_name;
    const char* message;
    Range where;
  };
  const Case stores[] = {
      {"1\r\n1e400\r\n\r\n", "EOverflow", "Floating point overflow.", driver},
      {"1\r\n-1e400\r\n\r\n", "EOverflow", "Floating point overflow.", driver},
      {"1\r\n1.7976931348623159e308\r\n\r\n", "EOverflow", "Floating point overflow.", driver},
  };
  // 10^5000 overflows in a step of the scaling; from 10^5120 on the scaling
  // gives infinity at once, which stores without a fault and meets the
  // other infinity in the pass.
  const Case conversion = {"1\r\n1e5000\r\n\r\n", "EOverflow", "Floating point overflow.", scaling};
  const Case mean = {"3\r\n1e6000 -1 -1e6000\r\n\r\n", "EInvalidOp",
                     "Invalid floating point operation.", pass};
  std::vector<unsigned long> offsets;
  for (const Case& c : {stores[0], stores[1], stores[2], conversion, mean}) {
    SCOPED_TRACE(c.input);
    const Report report = ExpectReport(RunWith(c.input), c.class_name, c.message);
    ASSERT_TRUE(report.matched);
    EXPECT_TRUE(c.where.Holds(report.offset)) << std::hex << report.offset;
    EXPECT_FALSE(entry.Holds(report.offset)) << std::hex << report.offset;
    offsets.push_back(report.offset);
  }
  // One statement, one offset; distinct statements, distinct offsets.
  EXPECT_EQ(offsets[0], offsets[1]);
  EXPECT_EQ(offsets[0], offsets[2]);
  EXPECT_NE(offsets[0], offsets[3]);
  EXPECT_NE(offsets[0], offsets[4]);
  EXPECT_NE(offsets[3], offsets[4]);
}

// The token 1e5000 whole in one read, across the first 128-byte read, and
// typed on a terminal in two reads: one conversion, one offset.
TEST(ErrorReport, AConversionOverflowHasOneOffsetOnEveryReadPath) {
  const char* const message = "Floating point overflow.";
  const Report whole = ExpectReport(RunWith("1\r\n1e5000\r\n\r\n"), "EOverflow", message);
  // 3 + 123 bytes before it: the first read ends after "1e".
  const std::string across = "1\r\n" + std::string(123, ' ') + "1e5000\r\n\r\n";
  const Report refilled = ExpectReport(RunWith(across, Stdin::kFile), "EOverflow", message);

  Interactive typed(Stdout::kTerminal, Stdin::kTerminal);
  ASSERT_TRUE(typed.WaitForText("N: ")) << typed.Output();
  typed.Send("1\r\n");
  ASSERT_TRUE(typed.WaitForText("a:\r\n")) << typed.Output();
  typed.Send("1e5");
  typed.Poll();  // time for the program to take what has been typed so far
  typed.Send("000\r\n");
  const Report in_two_reads = ExpectReport(typed.Finish(), "EOverflow", message);

  ASSERT_TRUE(whole.matched && refilled.matched && in_two_reads.matched);
  EXPECT_EQ(refilled.offset, whole.offset);
  EXPECT_EQ(in_two_reads.offset, whole.offset);
}

}  // namespace
}  // namespace repair::e2e

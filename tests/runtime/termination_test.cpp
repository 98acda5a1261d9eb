/*
 * Each test runs a lambda through RunInChild and compares the child's standard output, standard
 * error and exit status with exact expected values. The lambdas set the runtime's globals first
 * and then either call the message writer directly or end the run through Terminate, RaiseRunError
 * or CheckIo. Calling StartUp or leaving it out decides what a raised error becomes: with it, an
 * exception report on standard error and status 1; without it, a "Runtime error" line on standard
 * output and the error number as status.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "child_process.h"
#include "console/console_output.h"
#include "console/pending_io_error.h"
#include "runtime/check_io.h"
#include "runtime/console_mode.h"
#include "runtime/exit_status.h"
#include "runtime/run_error.h"
#include "runtime/startup.h"

namespace repair::runtime {
namespace {

using testing::ChildStdout;
using testing::RunInChild;

// The number is padded with blanks to four places, so 5 gets three blanks, 42 two and 203 one. The
// address is padded with zeros to at least eight upper-case hex digits, so 0x1 prints as 00000001.
TEST(WriteRunErrorMessage, NumberRightAlignedInFourAndTheAddress) {
  struct Case {
    std::int32_t number;
    std::uintptr_t address;
    const char* text;
  };
  const Case cases[] = {
    {5, 0x0040A1B4, "Runtime error   5 at 0040A1B4\r\n"},
    {42, 0x00401000, "Runtime error  42 at 00401000\r\n"},
    {203, 0x0040A1B4, "Runtime error 203 at 0040A1B4\r\n"},
    {0, 0x1, "Runtime error   0 at 00000001\r\n"},
#if UINTPTR_MAX > 0xFFFFFFFFU
    // An address beyond 32 bits is printed whole.
    {216, std::uintptr_t{0x00005555DEADBEEF}, "Runtime error 216 at 00005555DEADBEEF\r\n"},
#endif
  };
  for (const Case& c : cases) {
    const auto result = RunInChild([&] {
      ConsoleMode = true;
      // WriteRunErrorMessage takes no arguments: its number comes from ExitStatus and its address
      // from RunErrorAddress, so both must be set before the call.
      ExitStatus = c.number;
      RunErrorAddress = c.address;
      WriteRunErrorMessage();
    });
    EXPECT_EQ(result.out, c.text);
    EXPECT_EQ(result.err, "");
  }
}

TEST(WriteRunErrorMessage, ComesAfterWhatTheChannelStillBuffers) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    console::WriteText(console::StdOutput(), "N: ");  // a pipe: stays buffered
    ExitStatus = 201;
    RunErrorAddress = 0x0040A1B4;
    WriteRunErrorMessage();
    _exit(0);  // nothing pushes the channel after the message
  });
  // Since _exit runs no exit handlers, "N: " can be here only because WriteRunErrorMessage wrote
  // the buffer out before its own text.
  EXPECT_EQ(result.out, "N: Runtime error 201 at 0040A1B4\r\n");
}

// The text has no line end and nothing flushes it explicitly, so its arrival shows that Terminate
// empties the channel before the process ends.
TEST(Terminate, WritesOutTheBufferAndEndsWithTheStatus) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    StartUp({});
    console::WriteText(console::StdOutput(), "1.00 2.00 ");
    Terminate(7);
  });
  EXPECT_EQ(result.out, "1.00 2.00 ");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 7);
}

// Start-up's floating-point steps, seen from a child.
void NoteInit() {
  // Writing straight to descriptor 1 bypasses the console buffer, so this mark lands ahead of text
  // that is still buffered. The result goes into a variable because some compilers warn about an
  // ignored write even under a cast to void.
  const ssize_t ignored = write(1, "[init]", 6);
  static_cast<void>(ignored);
}
void NoteReset() {
  // The report writes standard output out before it writes the report.
  console::WriteText(console::StdOutput(), "[reset]");
}

// The exact match proves two things: the init step ran once, and the reset step did not run at all
// in a run that ends without an error.
TEST(StartUp, RunsTheFloatingPointInitOnce) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    StartUp({&NoteInit, &NoteReset});
    console::WriteText(console::StdOutput(), "after");
    Terminate(0);
  });
  EXPECT_EQ(result.out, "[init]after");
  EXPECT_EQ(result.status, 0);
}

TEST(RaiseRunError, ReportsThroughTheTopLevelHandlerAfterTheReset) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    StartUp({&NoteInit, &NoteReset});
    console::WriteText(console::StdOutput(), "N: ");
    RaiseRunError(RunErrorKind::kRangeError, 0x2A2C);
  });
  // "[init]" was written directly; "N: " and "[reset]" went through the buffer in that order, so
  // the reset ran after the program's own output.
  EXPECT_EQ(result.out, "[init]N: [reset]");
  // The raise passed 0x2A2C and the report shows 00001A2C, which is 0x1000 lower: it prints an
  // offset in the module, not the address given.
  EXPECT_EQ(result.err,
            "Exception ERangeError in module runtime_tests at 00001A2C.\r\n"
            "Range check error.\r\n\r\n");
  EXPECT_EQ(result.status, 1);
}

TEST(RaiseRunError, OutOfMemoryRaisesThePreallocatedObject) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    StartUp({});
    RaiseRunError(RunErrorKind::kOutOfMemory, 0x2A2C);
  });
  EXPECT_EQ(result.err,
            "Exception EOutOfMemory in module runtime_tests at 00001A2C.\r\n"
            "Out of memory.\r\n\r\n");
  EXPECT_EQ(result.status, 1);
}

// StartUp is left out on purpose, so the error number itself reaches the exit status. In the last
// case 0x100 + 42 is 298, whose low 8 bits give 42 in both the message and the status.
TEST(RaiseRunError, WithoutTheTranslationTheFallbackEndsWithTheNumber) {
  struct Case {
    RunErrorKind kind;
    std::int32_t pending;
    const char* text;
    int status;
  };
  const Case cases[] = {
      {RunErrorKind::kOutOfMemory, 0, "Runtime error 203 at 0040A1B4\r\n", 203},
      {RunErrorKind::kDivByZero, 0, "Runtime error 200 at 0040A1B4\r\n", 200},
      // Kind 0 takes the low 8 bits of the pending code and leaves it pending.
      {RunErrorKind::kInOutError, 5, "Runtime error   5 at 0040A1B4\r\n", 5},
      {RunErrorKind::kInOutError, 0x100 + 42, "Runtime error  42 at 0040A1B4\r\n", 42},
  };
  for (const Case& c : cases) {
    const auto result = RunInChild([&] {
      ConsoleMode = true;
      console::PendingIoError() = c.pending;
      RaiseRunError(c.kind, 0x0040A1B4);
    });
    EXPECT_EQ(result.out, c.text);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.status, c.status);
  }
}

// Nothing pending: CheckIo returns and the run ends normally; a pending
// code: its error is raised and reported.
TEST(CheckIo, RaisesOnlyAPendingCode) {
  struct Case {
    std::int32_t pending;
    const char* report;  // after the class, module and offset; empty for none
    int status;
  };
  // Code 106 has a message text of its own, while 104 gets the general one that quotes the number.
  const Case cases[] = {
      {0, "", 0},
      {106, ".\r\nInvalid numeric input.\r\n\r\n", 1},
      {104, ".\r\nI/O error 104.\r\n\r\n", 1},
  };
  const std::string head = "Exception EInOutError in module runtime_tests at ";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pending);
    const auto result = RunInChild([&] {
      ConsoleMode = true;
      StartUp({});
      console::PendingIoError() = c.pending;
      CheckIo();
      // Reached only when CheckIo returns, which gives the first case its status 0; the raised
      // codes end with 1 before this line.
      Terminate(0);
    });
    if (c.report[0] == '\0') {
      EXPECT_EQ(result.err, "");
    } else {
      // rfind with position 0 tests for a prefix. It is asserted because the next line cuts the
      // text at a place counted from the end of that prefix.
      ASSERT_EQ(result.err.rfind(head, 0), 0U) << result.err;
      // The 8 skips the offset's hex digits, which depend on where the build placed the code.
      EXPECT_EQ(result.err.substr(head.size() + 8), c.report);
    }
    EXPECT_EQ(result.status, c.status);
  }
}

TEST(ReportUnhandledError, AFailedFlushIsReportedInsteadAndEndsTheRun) {
  // Standard output is a pipe with no reader: the report's flush fails, its
  // CheckIo raises that failure, whose report finds the buffer already emptied.
  const auto result = RunInChild(
      [] {
        ConsoleMode = true;
        StartUp({});
        console::WriteText(console::StdOutput(), "N: ");
        RaiseRunError(RunErrorKind::kRangeError, 0x2A2C);
      },
      ChildStdout::kBrokenPipe);
  const std::string head = "Exception EInOutError in module runtime_tests at ";
  ASSERT_EQ(result.err.rfind(head, 0), 0U) << result.err;
  // Code 232, from the failed flush, stands where the range error's text would have been.
  EXPECT_EQ(result.err.substr(head.size() + 8), ".\r\nI/O error 232.\r\n\r\n");
  EXPECT_EQ(result.status, 1);
}

TEST(ReportUnhandledError, NoStandardErrorStillEndsWithStatusOne) {
  const auto result = RunInChild([] {
    ConsoleMode = true;
    StartUp({});
    // Closed after StartUp and before the raise, so the report has nowhere to go; the status must
    // still be 1.
    close(2);
    RaiseRunError(RunErrorKind::kRangeError, 0x2A2C);
  });
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.status, 1);
}

}  // namespace
}  // namespace repair::runtime

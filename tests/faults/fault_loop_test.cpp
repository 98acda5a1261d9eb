// Faults at every read and write call of a representative run: 40 values over
// several lines, more than 128 bytes of output, to a file and to a console.
// Each failing run must end with exit status 1 and one report, and what was
// written before the failure must stay written, in order.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "faults/program_run.h"
#include "support/fault_injection.h"

namespace repair::faults {
namespace {

using platform::FakePlatform;

// Blanks, tabs and line ends between tokens; negatives next to each other and
// at both ends of the list; values long enough that a text crosses 128 bytes.
std::string RepresentativeInput() {
  const char* const values[] = {
      "-1",   "2",      "-4",      "1.5",        "-0.25",  "2",  "12345.678",
      "-9",   "0.125",  "-1.125",  "99.995",     "-3",     "-5", "8",
      "1e3",  "-2.5e2", "7",       "-0",         "0.015",  "-6", "1000000000000000.3",
      "-2",   "4",      "3.14159", "-1234.5678", "5",      "-7", "0.995",
      "1e20", "-1e20",  "2",       "9.996",      "-0.004", "6",  "-11",
      "0.5",  "13",     "-17",     "19",         "-23"};
  std::string input = "40\r\n";
  int column = 0;
  for (const char* value : values) {
    input += value;
    input += (++column % 8 == 0) ? "\r\n" : (column % 3 == 0 ? "\t" : " ");
  }
  input += "\r\n";  // the final pause
  return input;
}

enum class Sink { kFile, kConsole };

void Prepare(FakePlatform& fake, Sink sink, unsigned read_chunk) {
  fake.Clear();
  fake.Stdin().input = RepresentativeInput();
  fake.Stdin().kind = S_IFIFO;
  fake.Stdin().max_chunk = read_chunk;
  fake.Stdout().kind = sink == Sink::kFile ? S_IFREG : S_IFCHR;
  fake.Stderr().kind = S_IFREG;
}

std::string Joined(const std::vector<std::string>& writes, std::size_t count) {
  std::string joined;
  for (std::size_t i = 0; i < count && i < writes.size(); ++i) joined += writes[i];
  return joined;
}

const char* Name(Sink sink) {
  return sink == Sink::kFile ? "file" : "console";
}

struct Variant {
  Sink sink;
  unsigned read_chunk;  // 0: whatever a read asks for
};
constexpr Variant kVariants[] = {
    {Sink::kFile, 0}, {Sink::kConsole, 0}, {Sink::kFile, 7}, {Sink::kConsole, 7}};

TEST(FaultLoop, TheUndisturbedRunIsTheSameOnEveryDevice) {
  FakePlatform fake;
  Prepare(fake, Sink::kConsole, 0);
  const ProgramRun console = RunProgram(fake);
  ASSERT_EQ(console.status, 0) << console.err;
  EXPECT_EQ(console.err, "");
  ASSERT_GT(console.out.size(), 2 * 128U);
  EXPECT_EQ(console.out.substr(0, 19), "N: a:\r\n1.00 2.00 1.");
  // A console gets every write statement at once: prompt, header, 40 values.
  EXPECT_EQ(console.out_writes.size(), 42U);

  for (const Variant& variant : kVariants) {
    Prepare(fake, variant.sink, variant.read_chunk);
    const ProgramRun run = RunProgram(fake);
    EXPECT_EQ(run.status, 0) << Name(variant.sink);
    EXPECT_EQ(run.out, console.out) << Name(variant.sink) << ", reads of " << variant.read_chunk;
    if (variant.sink == Sink::kFile) {
      // A file gets full buffers only, and the rest at the end.
      for (std::size_t i = 0; i + 1 < run.out_writes.size(); ++i)
        EXPECT_EQ(run.out_writes[i].size(), 128U);
    }
  }
}

// Splitting the input differently never changes the result: one byte per
// read, an interrupted or would-block call anywhere, writes taken a byte at a time.
TEST(FaultLoop, ChunkingInterruptionsAndShortWritesChangeNothing) {
  FakePlatform fake;
  for (const Sink sink : {Sink::kFile, Sink::kConsole}) {
    Prepare(fake, sink, 0);
    const ProgramRun base = RunProgram(fake);
    ASSERT_EQ(base.status, 0);

    Prepare(fake, sink, 1);
    const ProgramRun bytewise = RunProgram(fake);
    EXPECT_EQ(bytewise.status, 0);
    EXPECT_EQ(bytewise.out, base.out) << Name(sink);
    EXPECT_EQ(bytewise.in_calls, fake.Stdin().input.size())
        << "one read per byte, none after the final pause";

    Prepare(fake, sink, 0);
    fake.Stdout().max_chunk = 1;
    const ProgramRun short_writes = RunProgram(fake);
    EXPECT_EQ(short_writes.status, 0);
    EXPECT_EQ(short_writes.out, base.out) << Name(sink);

    for (unsigned n = 1; n <= bytewise.in_calls + 1; ++n) {
      for (const bool block : {false, true}) {
        Prepare(fake, sink, 1);
        for (int fd = 0; fd < 3; ++fd) {
          (block ? fake.Descriptor(fd).would_block_at : fake.Descriptor(fd).interrupt_at) = n;
        }
        const ProgramRun run = RunProgram(fake);
        ASSERT_EQ(run.status, 0) << (block ? "EAGAIN" : "EINTR") << " at call " << n << "\n"
                                 << run.err;
        ASSERT_EQ(run.out, base.out) << (block ? "EAGAIN" : "EINTR") << " at call " << n;
      }
    }
  }
}

TEST(FaultLoop, AFailedReadAnywhereEndsWithItsReport) {
  FakePlatform fake;
  for (const Variant& variant : kVariants) {
    Prepare(fake, variant.sink, variant.read_chunk);
    const ProgramRun base = RunProgram(fake);
    ASSERT_EQ(base.status, 0);
    ASSERT_GT(base.in_calls, 1U);
    // The statements whose reads can fail: the count, the values, the pause.
    const std::string prompt = "N: ";
    const std::string header = "N: a:\r\n";
    for (const bool persistent : {false, true}) {
      std::size_t last_length = 0;
      for (unsigned n = 1; n <= base.in_calls; ++n) {
        Prepare(fake, variant.sink, variant.read_chunk);
        fake.Stdin().fault = {n, EIO, persistent};
        const ProgramRun run = RunProgram(fake);
        const std::string where = std::string(Name(variant.sink)) + ", reads of " +
                                  std::to_string(variant.read_chunk) + ", read " +
                                  std::to_string(n) + (persistent ? " and on" : " once");
        ASSERT_EQ(run.status, 1) << where;
        Report report;
        ASSERT_TRUE(ParseReport(run.err, &report)) << where << ": " << run.err;
        EXPECT_EQ(report.error_class, "EInOutError") << where;
        // A token that the failure cut short may be invalid ("-", "1e"): its 106 then replaces the
        // code.
        EXPECT_TRUE(report.message == "I/O error 1117." ||
                    report.message == "Invalid numeric input.")
            << where << ": " << report.message;
        // Whatever the driver wrote before the failing statement is all there,
        // the buffered part pushed before the report.
        EXPECT_TRUE(run.out == prompt || run.out == header || run.out == base.out)
            << where << ": " << run.out;
        EXPECT_GE(run.out.size(), last_length)
            << where << ": a later failure cannot lose earlier output";
        last_length = run.out.size();
      }
    }
  }
}

TEST(FaultLoop, AFailedWriteAnywhereEndsWithItsReportAndKeepsEarlierBytes) {
  FakePlatform fake;
  for (const Sink sink : {Sink::kFile, Sink::kConsole}) {
    Prepare(fake, sink, 0);
    const ProgramRun base = RunProgram(fake);
    ASSERT_EQ(base.status, 0);
    ASSERT_GT(base.out_calls, 2U);
    for (const bool persistent : {false, true}) {
      for (unsigned n = 1; n <= base.out_calls; ++n) {
        Prepare(fake, sink, 0);
        fake.Stdout().fault = {n, EIO, persistent};
        const ProgramRun run = RunProgram(fake);
        const std::string where = std::string(Name(sink)) + ", write " + std::to_string(n) +
                                  (persistent ? " and on" : " once");
        const std::string before = Joined(base.out_writes, n - 1);
        ASSERT_EQ(run.out.substr(0, before.size()), before) << where;
        EXPECT_TRUE(IsSubsequence(run.out, base.out)) << where << ": " << run.out;
        if (persistent || sink == Sink::kConsole) {
          EXPECT_EQ(run.out, before) << where;
        }

        // Also the last push of a file, which comes from Terminate after the
        // driver's last check: lost bytes never end with status 0.
        ASSERT_EQ(run.status, 1) << where;
        Report report;
        ASSERT_TRUE(ParseReport(run.err, &report)) << where << ": " << run.err;
        EXPECT_EQ(report.error_class, "EInOutError") << where;
        EXPECT_EQ(report.message, "I/O error 1117.") << where;
      }
    }
  }
}

// One statement, one offset: a write that fails in any of the 40 value
// statements, pushed by the statement's end on a console or by a full buffer
// in a file, in place or not ("-0" and 1e20 are not), is charged to the
// check after the statement.
TEST(FaultLoop, AFailedWriteInTheValueStatementsHasOneOffset) {
  FakePlatform fake;
  std::vector<std::string> offsets;
  for (const Sink sink : {Sink::kConsole, Sink::kFile}) {
    Prepare(fake, sink, 0);
    const ProgramRun base = RunProgram(fake);
    ASSERT_EQ(base.status, 0);
    // The prompt's and the header's writes come first on a console; the
    // last write of a file comes from the end of the run.
    const unsigned first = sink == Sink::kConsole ? 3 : 1;
    const unsigned last = sink == Sink::kConsole ? base.out_calls : base.out_calls - 1;
    for (unsigned n = first; n <= last; ++n) {
      Prepare(fake, sink, 0);
      fake.Stdout().fault = {n, EIO, false};
      const ProgramRun run = RunProgram(fake);
      Report report;
      ASSERT_TRUE(ParseReport(run.err, &report))
          << Name(sink) << ", write " << n << ": " << run.err;
      offsets.push_back(report.offset);
      EXPECT_EQ(report.offset, offsets.front()) << Name(sink) << ", write " << n;
    }
  }
  EXPECT_GT(offsets.size(), 40U);
}

// A reader that goes away: every write from then on fails with a broken pipe.
TEST(FaultLoop, OutputThatStopsTakingBytes) {
  FakePlatform fake;
  for (const int error : {EPIPE, ENOSPC}) {
    for (const std::size_t capacity : {0UL, 3UL, 100UL, 128UL, 129UL, 200UL}) {
      Prepare(fake, Sink::kFile, 0);
      fake.Stdout().capacity = capacity;
      fake.Stdout().capacity_error = error;
      const ProgramRun run = RunProgram(fake);
      ASSERT_EQ(run.status, 1) << capacity;
      Report report;
      ASSERT_TRUE(ParseReport(run.err, &report)) << run.err;
      EXPECT_EQ(report.message, error == EPIPE ? "I/O error 232." : "I/O error 112.") << capacity;
      EXPECT_EQ(run.out.size(), capacity);
    }
  }
}

// A broken pipe on a read is the final end of input, not a failure.
TEST(FaultLoop, ABrokenPipeOnReadEndsTheInput) {
  FakePlatform fake;
  Prepare(fake, Sink::kFile, 5);
  const ProgramRun base = RunProgram(fake);
  for (unsigned n = 1; n <= base.in_calls; ++n) {
    Prepare(fake, Sink::kFile, 5);
    fake.Stdin().fault = {n, EPIPE, false};
    const ProgramRun run = RunProgram(fake);
    EXPECT_EQ(fake.Stdin().calls, n) << "no read after the end of input";
    EXPECT_EQ(run.out.substr(0, 3), "N: ");
    if (run.status == 0) continue;
    // A token cut short can be invalid ("-", "1e"); nothing else can go wrong.
    ASSERT_EQ(run.status, 1) << n;
    Report report;
    ASSERT_TRUE(ParseReport(run.err, &report)) << run.err;
    EXPECT_EQ(report.message, "Invalid numeric input.") << n;
  }
}

TEST(FaultLoop, AFailingReportIsIgnored) {
  FakePlatform fake;
  for (const bool persistent : {false, true}) {
    fake.Clear();
    fake.Stdin().input = "abc\r\n";
    fake.Stdout().kind = S_IFREG;
    fake.Stderr().fault = {1, EIO, persistent};
    const ProgramRun run = RunProgram(fake);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "N: ");
    EXPECT_EQ(run.err, persistent ? "" : "\r\n");
    EXPECT_EQ(run.err_calls, 2U) << "the report's two writes, each tried once";
  }
  fake.Clear();
  fake.Stdin().input = "abc\r\n";
  fake.Stderr().open = false;
  const ProgramRun run = RunProgram(fake);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "N: ");
}

TEST(FaultLoop, MissingStandardChannels) {
  FakePlatform fake;
  struct Case {
    const char* what;
    int fd;
    bool open;
    int fstat_error;
    const char* message;
    const char* out;
  };
  const Case cases[] = {
      {"no standard input", 0, false, 0, "I/O error 104.", "N: "},
      {"no standard output", 1, false, 0, "I/O error 105.", ""},
      {"standard output of no kind", 1, true, EIO, "I/O error 105.", ""},
  };
  for (const Case& c : cases) {
    fake.Clear();
    fake.Stdin().input = "2\r\n1 -1\r\n\r\n";
    fake.Descriptor(c.fd).open = c.open;
    fake.Descriptor(c.fd).fstat_error = c.fstat_error;
    const ProgramRun run = RunProgram(fake);
    EXPECT_EQ(run.status, 1) << c.what;
    Report report;
    ASSERT_TRUE(ParseReport(run.err, &report)) << c.what << ": " << run.err;
    EXPECT_EQ(report.error_class, "EInOutError") << c.what;
    EXPECT_EQ(report.message, c.message) << c.what;
    EXPECT_EQ(run.out, c.out) << c.what;
  }
}

// Many runs in one process: each starts as a new process would.
TEST(FaultLoop, RunsDoNotLeakStateIntoEachOther) {
  FakePlatform fake;
  fake.Stdin().input = "1\r\n1e400\r\n";
  const ProgramRun overflow = RunProgram(fake);
  EXPECT_EQ(overflow.status, 1);
  fake.Stdin().input = "2\r\n-1 3\r\n\r\n";
  for (int i = 0; i < 300; ++i) {
    const ProgramRun run = RunProgram(fake);
    ASSERT_EQ(run.status, 0) << i << run.err;
    ASSERT_EQ(run.out, "N: a:\r\n1.50 3.00 ") << i;
  }
  fake.Stdin().input = "1\r\n1e400\r\n";
  const ProgramRun again = RunProgram(fake);
  EXPECT_EQ(again.err, overflow.err);
}

}  // namespace
}  // namespace repair::faults

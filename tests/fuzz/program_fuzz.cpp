// The whole program in-process over the fake platform: arbitrary standard
// input, and failures of reads and writes at arbitrary calls. No crash, no
// sanitizer report, exit status 0 or 1 with one report of a kind the program
// can raise; the output is the undisturbed run's output with bytes left out,
// in order; and the undisturbed run gives the same bytes on a console, on a
// file and with one-byte reads.
#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>

#include "console/console_input.h"
#include "faults/program_run.h"
#include "fuzz/fuzz_check.h"
#include "support/fault_injection.h"

namespace repair::fuzz {
namespace {

constexpr const char* kTarget = "program_fuzz";
// Counts above this make runs too long to fuzz; the limits have their own tests.
constexpr std::int32_t kLargestCount = 2000;

constexpr int kErrors[] = {EIO, ENOSPC, EPIPE, EACCES, EBADF, EINVAL, ENOENT, EISDIR};

bool KnownReport(const faults::Report& report) {
  const std::string& c = report.error_class;
  const std::string& m = report.message;
  if (c == "EInOutError")
    return m == "Invalid numeric input." || m == "File not found." || m == "File access denied." ||
           m.rfind("I/O error ", 0) == 0;
  return (c == "EOverflow" && m == "Floating point overflow.") ||
         (c == "EInvalidOp" && m == "Invalid floating point operation.") ||
         (c == "ERangeError" && m == "Range check error.") ||
         (c == "EOutOfMemory" && m == "Out of memory.");
}

void CheckRun(const faults::ProgramRun& run, const std::string& where) {
  if (run.status == 0) {
    if (!run.err.empty()) Fail(kTarget, "status 0 with a report, " + where);
    return;
  }
  if (run.status != 1) {
    Fail(kTarget, "exit status " + std::to_string(run.status) + ", " + where);
    return;
  }
  faults::Report report;
  if (!faults::ParseReport(run.err, &report)) {
    // Only a failing standard error may cut the report.
    Fail(kTarget, "not one report: \"" + run.err + "\", " + where);
  } else if (!KnownReport(report)) {
    Fail(kTarget, "unexpected report " + report.error_class + ": " + report.message + ", " + where);
  }
}

// Whether the input, or the input cut anywhere within its first token, gives
// a count above `limit`.
bool CountCanExceed(platform::FakePlatform& fake, const std::string& input, std::int32_t limit) {
  std::size_t start = 0;
  while (start < input.size() && static_cast<std::uint8_t>(input[start]) <= ' ') ++start;
  const std::size_t last = std::min(input.size(), start + console::kIntegerTokenCap + 1);
  for (std::size_t end = start + 1; end <= last; ++end) {
    fake.Clear();
    fake.Stdin().input = input.substr(0, end == last ? input.size() : end);
    console::ConsoleInput probe;
    console::MarkInputClosed(probe);
    if (console::ReadInteger(probe) > limit) return true;
  }
  return false;
}

}  // namespace

int CheckProgram(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  platform::FakePlatform fake;
  const std::string input(reinterpret_cast<const char*>(data + 6), size - 6);

  // A quick look at the count, with the product's own reader: huge counts are
  // skipped. A disturbed run can end the input early, inside the count token,
  // and a shorter token can be a valid, huge count, so every place where the
  // token could end is looked at (the token and the blanks before it).
  if (CountCanExceed(fake, input, kLargestCount)) return 0;
  const std::string shown = Hex(data, size < 64 ? size : 64);

  // The undisturbed run, on a file and on a console, with whole and one-byte reads.
  fake.Clear();
  fake.Stdin().input = input;
  fake.Stdout().kind = S_IFREG;
  const faults::ProgramRun base = faults::RunProgram(fake);
  CheckRun(base, "undisturbed, " + shown);
  fake.Stdout().kind = S_IFCHR;
  fake.Stdin().max_chunk = 1;
  const faults::ProgramRun console_run = faults::RunProgram(fake);
  if (console_run.out != base.out || console_run.status != base.status ||
      console_run.err.size() != base.err.size()) {
    Fail(kTarget, "a console with one-byte reads differs from a file, " + shown);
  }

  // The disturbed run: bytes 0-5 say where reads and writes fail and how.
  fake.Clear();
  fake.Stdin().input = input;
  fake.Stdout().kind = (data[0] & 1) != 0 ? S_IFCHR : S_IFREG;
  fake.Stdin().max_chunk = data[0] >> 1;
  fake.Stdin().fault = {data[1], kErrors[data[3] % 8], (data[3] & 0x80) != 0};
  fake.Stdout().fault = {data[2], kErrors[(data[3] >> 3) % 8], (data[3] & 0x40) != 0};
  fake.Stdout().max_chunk = data[4] % 8;
  fake.Stdin().interrupt_at = data[5] & 0x0F;
  fake.Stdout().would_block_at = data[5] >> 4;
  const faults::ProgramRun run = faults::RunProgram(fake);
  CheckRun(run, "disturbed, " + shown);
  // A broken pipe on a read ends the input early: the output may then be another run's.
  const bool input_cut = fake.Stdin().fault.error == EPIPE && fake.Stdin().failed_calls > 0;
  if (!input_cut && !faults::IsSubsequence(run.out, base.out)) {
    Fail(kTarget, "output not a subsequence of the undisturbed output, " + shown);
  }
  return 0;
}

}  // namespace repair::fuzz

REPAIR_FUZZ_TARGET(CheckProgram)

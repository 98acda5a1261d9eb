// The whole program in this process, over the fake platform: start-up, the
// driver and Terminate, exactly as main runs them. The process end is caught
// by an exit hook that jumps back here, so one test can run the program many
// times; each run starts from the state a new process would have.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/fault_injection.h"

namespace repair::faults {

struct ProgramRun {
  int status = -1;  // the exit status handed to the platform
  std::string out;
  std::string err;
  std::vector<std::string> out_writes;  // each successful write call on standard output
  unsigned in_calls = 0;                // read calls on standard input, failed ones included
  unsigned out_calls = 0;               // write calls on standard output, failed ones included
  unsigned err_calls = 0;
};

// Runs the program once with the descriptors as `fake` has them set up. The
// fake's output and counters are cleared first; its input, kinds and faults stay.
ProgramRun RunProgram(platform::FakePlatform& fake);

// The report of an unhandled error as it reaches standard error:
// "Exception <class> in module <name> at <8 hex digits>.\r\n<message>\r\n\r\n".
struct Report {
  std::string error_class;
  std::string module;
  std::string offset;   // the 8 hexadecimal digits
  std::string message;  // with its dot
};
// False when `err` is not exactly one report.
bool ParseReport(std::string_view err, Report* report);

// True when `part` can be had from `whole` by leaving bytes out, order kept.
bool IsSubsequence(std::string_view part, std::string_view whole);

}  // namespace repair::faults

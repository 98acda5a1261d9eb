/*
 * Runs the program within the calling process and takes its error report apart. RunProgram clears
 * the captures and global state, hooks the process exit and starts the program; the exit hook
 * stores the status and jumps back, after which the captured bytes and counters are copied out.
 * The jump buffer and the status are globals, so runs must not nest or overlap.
 */
#include "faults/program_run.h"

#include <csetjmp>
#include <cstddef>

#include "app/default_control_word.h"
#include "app/driver.h"
#include "app/floating_point.h"
#include "app/value_array.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/pending_io_error.h"
#include "platform/fault.h"
#include "platform/process.h"
#include "runtime/console_mode.h"
#include "runtime/error_report.h"
#include "runtime/startup.h"
#include "x87/fpu_state.h"

namespace repair::faults {
namespace {

sigjmp_buf g_exit_jump;
volatile int g_exit_status = -1;

[[noreturn]] void LeaveRun(int status) {
  g_exit_status = status;
  siglongjmp(g_exit_jump, 1);
}

// What a new process starts with, for the state that start-up does not set.
void ResetProcessState() {
  console::PendingIoError() = 0;
  console::MarkInputClosed(console::StdInput());
  console::MarkOutputClosed(console::StdOutput());
  x87::ResetFpu(x87::CurrentFpu(), x87::kPowerOnControlWord);
  app::DefaultControlWord = app::kInitialControlWord;
  runtime::ConsoleMode = false;
  runtime::ResetReportDepth();
}

// As main: the driver's sequence from its first action to Terminate.
[[noreturn]] void RunAsMain() {
  runtime::ConsoleMode = true;
  runtime::StartUp({app::InitFloatingPoint, app::ResetFloatingPoint});
  app::RunDriver();
  runtime::Terminate(0);
}

void ClearCapture(platform::FakeDescriptor& descriptor) {
  descriptor.input_position = 0;
  descriptor.output.clear();
  descriptor.writes.clear();
  descriptor.calls = 0;
  descriptor.failed_calls = 0;
  descriptor.polls = 0;
  descriptor.end_reads = 0;
}

}  // namespace

ProgramRun RunProgram(platform::FakePlatform& fake) {
  for (int fd = 0; fd < 3; ++fd) ClearCapture(fake.Descriptor(fd));
  ResetProcessState();
  // Set before sigsetjmp and not changed later, so the value still holds after the jump.
  const platform::FaultHandler previous_handler = platform::CurrentFaultHandler();
  platform::SetExitHook(&LeaveRun);
  g_exit_status = -1;
  // The direct call gives 0 and starts the program; LeaveRun's jump makes it give 1 and go on to
  // the clean-up. The second argument saves the signal mask, so an exit from within a signal
  // handler gets the old mask back.
  if (sigsetjmp(g_exit_jump, 1) == 0) RunAsMain();
  // The value array goes with the process, and here the process goes on.
  app::ReleaseValueArray();
  platform::SetExitHook(nullptr);
  platform::SetFaultHandler(previous_handler);

  ProgramRun run;
  run.status = g_exit_status;
  run.out = fake.Stdout().output;
  run.err = fake.Stderr().output;
  run.out_writes = fake.Stdout().writes;
  run.in_calls = fake.Stdin().calls;
  run.out_calls = fake.Stdout().calls;
  run.err_calls = fake.Stderr().calls;
  return run;
}

namespace {

// A text shorter than the prefix gives a shorter substr and so false; the text moves on only after
// a match.
bool Take(std::string_view& text, std::string_view prefix) {
  if (text.substr(0, prefix.size()) != prefix) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

}  // namespace

// Cuts fields off the front one by one, so a false result can leave earlier fields already filled
// in.
bool ParseReport(std::string_view err, Report* report) {
  std::string_view rest = err;
  if (!Take(rest, "Exception ")) return false;
  const std::size_t class_end = rest.find(" in module ");
  if (class_end == std::string_view::npos || class_end == 0) return false;
  report->error_class = std::string(rest.substr(0, class_end));
  // 11 is the length of " in module ", as 4 below is that of " at ".
  rest.remove_prefix(class_end + 11);
  const std::size_t module_end = rest.find(" at ");
  if (module_end == std::string_view::npos || module_end == 0) return false;
  report->module = std::string(rest.substr(0, module_end));
  rest.remove_prefix(module_end + 4);
  if (rest.size() < 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (!IsUpperHex(rest[i])) return false;
  }
  report->offset = std::string(rest.substr(0, 8));
  rest.remove_prefix(8);
  if (!Take(rest, ".\r\n")) return false;
  if (rest.size() < 4 || rest.substr(rest.size() - 4) != "\r\n\r\n") return false;
  report->message = std::string(rest.substr(0, rest.size() - 4));
  // A line break still inside the message means a second report or stray text.
  return report->message.find_first_of("\r\n") == std::string::npos;
}

// Takes the earliest match for each byte, which leaves the most of `whole` for the rest. With "aa"
// in "ab" the first match moves `at` to 1 and no second is found, so false; an empty part gives
// true.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : part) {
    at = whole.find(c, at);
    if (at == std::string_view::npos) return false;
    ++at;
  }
  return true;
}

}  // namespace repair::faults

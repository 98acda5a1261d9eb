#include "console/console_output.h"
#include "platform/signals.h"
#include "platform/std_io.h"
#include "runtime/console_mode.h"
#include "runtime/direct_write.h"
#include "runtime/exit_status.h"
#include "runtime/format_text.h"
#include "runtime/startup.h"

namespace repair::runtime {

std::int32_t ExitStatus = 0;
std::uintptr_t RunErrorAddress = 0;

void WriteRunErrorMessage() {
  // Without ConsoleMode the message would be a dialog, which this build omits.
  if (!ConsoleMode) return;
  console::ConsoleOutput& output = console::StdOutput();
  // So the message follows the program's own output; a failure stores no code.
  if (output.open && output.fill != 0) static_cast<void>(console::PushOutput(output));

  // 13 + 4 + 4 + 16 characters at most.
  char text[40];
  std::size_t length = CopyText(text, sizeof text, "Runtime error");
  char number[16];
  const std::size_t digits =
      FormatText(number, sizeof number, "%d", {FormatArg::Signed(ExitStatus)});
  for (std::size_t i = digits; i < 4; ++i) text[length++] = ' ';
  length += FormatText(text + length, sizeof text - length, "%s at %p",
                       {FormatArg::Text(number), FormatArg::Address(RunErrorAddress)});

  WriteTextAndLineEnd(platform::kStdOutput, text, length);
}

void RunErrorFallback(std::uint8_t number, std::uintptr_t address) {
  // The message is the run's one word on its end: no fault interrupts it.
  platform::BlockFaultSignals();
  RunErrorAddress = address;
  Terminate(number);
}

}  // namespace repair::runtime

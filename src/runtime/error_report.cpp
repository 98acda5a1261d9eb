#include "runtime/error_report.h"

#include "console/console_output.h"
#include "console/pending_io_error.h"
#include "platform/module.h"
#include "platform/signals.h"
#include "platform/std_io.h"
#include "runtime/check_io.h"
#include "runtime/console_mode.h"
#include "runtime/direct_write.h"
#include "runtime/exit_status.h"
#include "runtime/format_text.h"
#include "runtime/io_error.h"
#include "runtime/startup.h"
#include "runtime/string_table.h"

namespace repair::runtime {
namespace {

// An address in no module is charged as if the program's code began 0x1000
// past its load address, the usual place of the first code section.
constexpr std::uint32_t kDefaultCodeOffset = 0x1000;

// How deep reports may nest: the flush of the first report can fail and be
// reported in its place; that second report's flush finds the buffer emptied
// by the failed push. A third entry cannot happen, but if it did the process
// ends without another report rather than loop.
int g_report_depth = 0;
constexpr int kMaxReportDepth = 2;

}  // namespace

std::size_t FormatErrorReport(const TObject* error, std::uintptr_t address, char* buffer,
                              std::size_t capacity) {
  platform::ModuleInfo module;
  std::uint32_t offset = 0;
  const char* path = nullptr;
  if (platform::FindModule(address, &module) && module.path[0] != '\0') {
    path = module.path;
    offset = static_cast<std::uint32_t>(address - module.base);
  } else {
    path = platform::OwnModule().path;
    offset = address == 0 ? 0 : static_cast<std::uint32_t>(address - kDefaultCodeOffset);
  }

  const char* message = "";
  const char* dot = "";
  if (const Exception* exception = error != nullptr ? error->AsException() : nullptr) {
    message = exception->Message();
    std::size_t length = 0;
    while (message[length] != '\0') ++length;
    if (length != 0 && message[length - 1] != '.') dot = ".";
  }

  char module_name[kModuleNameCapacity];
  CopyText(module_name, sizeof module_name, FileNameOf(path));
  char class_name[256];
  CopyText(class_name, sizeof class_name, error != nullptr ? error->ClassName() : "");
  char format[256];
  LoadString(TextId::kReportTemplate, format, sizeof format);
  return FormatText(buffer, capacity, format,
                    {FormatArg::Text(class_name), FormatArg::Text(module_name),
                     FormatArg::Address(offset), FormatArg::Text(message), FormatArg::Text(dot)});
}

void ResetReportDepth() {
  g_report_depth = 0;
}

namespace {

// The report and the second line end, straight to standard error.
void WriteReport(const TObject* error, std::uintptr_t address) {
  char report[kReportCapacity];
  const std::size_t length = FormatErrorReport(error, address, report, sizeof report);
  WriteTextAndLineEnd(platform::kStdError, report, length);
}

}  // namespace

void ReportUnhandledError(TObject* error, std::uintptr_t address) {
  // Raised or from a signal's handler, this is the run's one report.
  platform::BlockFaultSignals();
  if (++g_report_depth > kMaxReportDepth) Terminate(1);
  // Without ConsoleMode the report would be a dialog, which this build omits.
  if (ConsoleMode) {
    // The program's own output comes first. A failure here is raised and
    // reported in place of this error.
    console::FlushOutput(console::StdOutput());
    CheckIo();
    WriteReport(error, address);
  }
  Terminate(1);
}

void ReportFailedClose(std::uintptr_t address) {
  if (console::PendingIoError() == 0 || ExitStatus != 0) return;
  platform::BlockFaultSignals();
  // The error layer is gone by now, so the error is made directly.
  const EInOutError* error = CreateIoError();
  if (ConsoleMode) WriteReport(error, address);
  ExitStatus = 1;
}

}  // namespace repair::runtime

#include "runtime/startup.h"

#include "console/console_input.h"
#include "console/console_output.h"
#include "platform/fault.h"
#include "platform/module.h"
#include "platform/process.h"
#include "platform/signals.h"
#include "runtime/error_hooks.h"
#include "runtime/error_report.h"
#include "runtime/error_tables.h"
#include "runtime/exit_status.h"
#include "runtime/float_fault.h"
#include "runtime/run_error.h"
#include "runtime/top_level_handler.h"
#include "x87/fpu_fault.h"

namespace repair::runtime {
namespace {

FloatingPointSteps g_steps;

// The core run-time unit: the floating-point unit and the channels, which open
// on first use. The error channel is never opened, so it has nothing to close.
void InitCoreUnit() {
  if (g_steps.init != nullptr) g_steps.init();
  console::MarkInputClosed(console::StdInput());
  console::MarkOutputClosed(console::StdOutput());
}
void FinishCoreUnit() {
  console::CloseInput(console::StdInput());
  // Writes out what the channel still buffers. The driver's checks are over, so
  // a failure here is reported on its own rather than lost behind status 0.
  console::CloseOutput(console::StdOutput());
  ReportFailedClose(CurrentCodeAddress());
}

// The error layer.
void InitErrorUnit() {
  LoadErrorTexts();
  InstallErrorTranslation();
}
void FinishErrorUnit() {
  RemoveErrorTranslation();
}

struct Unit {
  void (*init)();
  void (*finish)();
};

// Units 1, 3, 4, 5 and 7 have no steps of their own here but keep their places.
constexpr Unit kUnits[] = {
    {nullptr, nullptr}, {&InitCoreUnit, &FinishCoreUnit},   {nullptr, nullptr}, {nullptr, nullptr},
    {nullptr, nullptr}, {&InitErrorUnit, &FinishErrorUnit}, {nullptr, nullptr},
};
constexpr int kUnitCount = static_cast<int>(sizeof kUnits / sizeof kUnits[0]);

// Units whose initialisation has begun; only they are finalised.
int g_begun = 0;

}  // namespace

void StartUp(const FloatingPointSteps& steps) {
  g_steps = steps;
  platform::RecordOwnModule();
  SetFloatingPointReset(steps.reset);
  platform::SetFaultHandler(&TopLevelHandler);
  x87::SetFpuFaultHandler(&DeliverFloatFault);
  platform::InstallSignalHandlers();
  // An initialisation that fails raises straight to the handler, whose report
  // or fallback terminates and so finalises the units begun so far.
  while (g_begun < kUnitCount) {
    const Unit& unit = kUnits[g_begun++];
    if (unit.init != nullptr) unit.init();
  }
}

void Terminate(std::int32_t status) {
  ExitStatus = status;
  if (RunErrorAddress != 0) {
    WriteRunErrorMessage();
    RunErrorAddress = 0;
  }
  // Lowered before each step, so a failure inside one that terminates again
  // finalises only the units still left.
  while (g_begun > 0) {
    const Unit& unit = kUnits[--g_begun];
    if (unit.finish != nullptr) unit.finish();
  }
  // The handler is removed by the end of the process itself: a fault up to
  // that instant still ends through the fallback, as one after the error
  // layer's finalisation does, never unhandled.
  platform::ExitProcess(ExitStatus);
}

}  // namespace repair::runtime

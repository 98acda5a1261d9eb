#include "runtime/top_level_handler.h"

#include "runtime/error_hooks.h"
#include "runtime/error_tables.h"
#include "runtime/exit_status.h"
#include "runtime/fault_error.h"

namespace repair::runtime {
namespace {

void (*g_reset)() = nullptr;

void ResetFloatingPoint() {
  if (g_reset != nullptr) g_reset();
}

// The number of an error that reaches the handler with no report in force.
constexpr std::uint8_t kUnreportedNumber = 217;

[[noreturn]] void Report(TObject* error, std::uintptr_t address) {
  if (ReportHook != nullptr) ReportHook(error, address);
  RunErrorFallback(kUnreportedNumber, address);
}

}  // namespace

void SetFloatingPointReset(void (*reset)()) {
  g_reset = reset;
}

// There is no last-chance filter on this platform to offer the error to, and
// nothing to unwind: no frame of this system has clean-up to run.
void TopLevelHandler(TObject* error, std::uintptr_t address) {
  ResetFloatingPoint();
  Report(error, address);
}

void TopLevelHandler(const platform::FaultRecord& fault) {
  ResetFloatingPoint();
  if (FaultHook == nullptr)
    RunErrorFallback(RunErrorNumber(FaultToKind(fault.code)), fault.address);
  Report(FaultHook(fault), fault.address);
}

}  // namespace repair::runtime

#include "runtime/run_error.h"

#include "console/pending_io_error.h"
#include "runtime/error_hooks.h"
#include "runtime/error_tables.h"
#include "runtime/exit_status.h"
#include "runtime/io_error.h"
#include "runtime/raise_error.h"
#include "runtime/top_level_handler.h"

namespace repair::runtime {

std::uintptr_t CurrentCodeAddress() {
  return REPAIR_CALLER_ADDRESS();
}

void RaiseError(TObject* error, std::uintptr_t address) {
  TopLevelHandler(error, address);
}

void RaiseTranslatedRunError(RunErrorKind kind, std::uintptr_t address) {
  TObject* error = nullptr;
  switch (kind) {
    case RunErrorKind::kInOutError:
      error = CreateIoError();
      break;
    case RunErrorKind::kOutOfMemory:
      error = OutOfMemoryError();
      break;
    case RunErrorKind::kInvalidPointer:
      error = InvalidPointerError();
      break;
    default:
      if (const TExceptRec* row = ExceptRecord(kind)) {
        error = row->create(row->message);
      } else {
        // Not a kind of this system: still an error, never silence.
        error = NewError<EExternalException>("");
      }
      break;
  }
  RaiseError(error, address);
}

void RaiseRunError(RunErrorKind kind, std::uintptr_t address) {
  if (RunErrorHook != nullptr) RunErrorHook(kind, address);
  // No translation in force: the process ends with the kind's number. The
  // pending code stays as it is.
  const std::uint8_t number =
      kind == RunErrorKind::kInOutError
          ? static_cast<std::uint8_t>(static_cast<std::uint32_t>(console::PendingIoError()) & 0xFFU)
          : RunErrorNumber(kind);
  RunErrorFallback(number, address);
}

}  // namespace repair::runtime

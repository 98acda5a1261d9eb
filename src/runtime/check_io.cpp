#include "runtime/check_io.h"

#include <cstdint>

#include "console/pending_io_error.h"
#include "runtime/run_error.h"

namespace repair::runtime {

void CheckIo() {
  if (console::PendingIoError() == 0) return;
  // Charged to the caller, just after its call of CheckIo.
  RaiseRunError(RunErrorKind::kInOutError,
                reinterpret_cast<std::uintptr_t>(__builtin_return_address(0)));
}

}  // namespace repair::runtime

#include "runtime/check_io.h"

#include <cstdint>

#include "runtime/run_error.h"

namespace repair::runtime {

void RaisePendingIoError() {
  // Charged to the caller, just after its call in CheckIo.
  RaiseRunError(RunErrorKind::kInOutError, REPAIR_CALLER_ADDRESS());
}

}  // namespace repair::runtime

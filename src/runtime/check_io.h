// Turns a pending I/O code into a raised EInOutError, charged to the code
// position just after the check in its caller. Leaves the code as it is: the
// error object takes it.
#pragma once

#include "console/pending_io_error.h"
#include "x87/charged_address.h"

namespace repair::runtime {

// The raise, out of line: the error's address is this call's return address,
// in the caller's inline check.
REPAIR_OPAQUE void RaisePendingIoError();

// Inline: it follows every read and write statement, and almost never raises.
inline void CheckIo() {
  if (console::PendingIoError() != 0) RaisePendingIoError();
}

}  // namespace repair::runtime

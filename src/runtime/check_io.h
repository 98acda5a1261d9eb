// Turns a pending I/O code into a raised EInOutError, charged to the code
// position just after the check in its caller. Leaves the code as it is: the
// error object takes it.
#pragma once

#include "console/pending_io_error.h"

namespace repair::runtime {

// The raise, out of line: the error's address is this call's return address,
// in the caller's inline check. noipa: a caller that learnt it never returns
// could merge its identical calls into one address, or move them out of its
// own code into a separate cold part. Compilers without it get noinline.
#if __has_cpp_attribute(gnu::noipa)
[[gnu::noipa]]
#else
[[gnu::noinline]]
#endif
void RaisePendingIoError();

// Inline: it follows every read and write statement, and almost never raises.
inline void CheckIo() {
  if (console::PendingIoError() != 0) RaisePendingIoError();
}

}  // namespace repair::runtime

// Turns a pending I/O code into a raised EInOutError, charged to the code
// position just after the call of CheckIo. Leaves the code as it is: the
// error object takes it.
#pragma once

namespace repair::runtime {

// Not inlined: the error's address is this call's return address.
[[gnu::noinline]] void CheckIo();

}  // namespace repair::runtime

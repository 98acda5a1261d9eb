// Turns a pending I/O code into a raised EInOutError, charged to the code
// position just after the call of CheckIo.
#pragma once

namespace repair::runtime {

void CheckIo();

}  // namespace repair::runtime

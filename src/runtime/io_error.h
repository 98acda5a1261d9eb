// The EInOutError of the pending I/O code.
#pragma once

#include "runtime/error_classes.h"

namespace repair::runtime {

// Takes the pending code (and clears it, so the report's own CheckIo does not
// raise it again) and makes the error with the I/O table's message, or
// "I/O error <code>" for a code the table does not hold.
EInOutError* CreateIoError();

}  // namespace repair::runtime

// Platform faults as error kinds and error objects.
#pragma once

#include <cstdint>

#include "platform/fault.h"
#include "runtime/error_classes.h"
#include "runtime/run_error.h"

namespace repair::runtime {

// The kind of a platform fault code; kExternalException for a code the table
// does not hold.
RunErrorKind FaultToKind(std::uint32_t code);

// What FaultHook holds: a new error object for the fault. An access violation
// names the fault address, its module when one holds it, and the access.
TObject* CreateFaultError(const platform::FaultRecord& fault);

}  // namespace repair::runtime

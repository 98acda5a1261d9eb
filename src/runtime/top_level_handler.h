// Where every error ends up: errors the program raised, and platform faults
// (start-up installs the fault form as the platform's fault handler). It brings
// the floating-point unit back to its start-up state, turns a fault into an
// error object and has it reported; without the translation layer the process
// ends through the "Runtime error" fallback instead.
#pragma once

#include <cstdint>

#include "platform/fault.h"
#include "runtime/error_classes.h"

namespace repair::runtime {

[[noreturn]] void TopLevelHandler(TObject* error, std::uintptr_t address);
[[noreturn]] void TopLevelHandler(const platform::FaultRecord& fault);

// The reset step the handler runs first; start-up gives it.
void SetFloatingPointReset(void (*reset)());

}  // namespace repair::runtime

// Raising an error object: it goes straight to the top-level handler, as
// nothing in this system handles an error (no C++ throw; no unwinding).
#pragma once

#include <cstdint>

#include "runtime/error_classes.h"
#include "runtime/run_error.h"

namespace repair::runtime {

[[noreturn]] void RaiseError(TObject* error, std::uintptr_t address);

// What RunErrorHook holds: raises the object of a run-time error kind.
[[noreturn]] void RaiseTranslatedRunError(RunErrorKind kind, std::uintptr_t address);

}  // namespace repair::runtime

// The three hooks that put the translation layer in force, and the two objects
// made in advance so that running out of memory needs no memory.
#pragma once

#include <cstdint>

#include "platform/fault.h"
#include "runtime/error_classes.h"
#include "runtime/run_error.h"

namespace repair::runtime {

// Raises the error of a kind; does not return.
using RunErrorHookProc = void (*)(RunErrorKind kind, std::uintptr_t address);
// Turns a platform fault into a new error object.
using FaultHookProc = TObject* (*)(const platform::FaultRecord& fault);
// Reports an error and ends the process; does not return.
using ReportHookProc = void (*)(TObject* error, std::uintptr_t address);

extern RunErrorHookProc RunErrorHook;
extern FaultHookProc FaultHook;
extern ReportHookProc ReportHook;

// Makes the preallocated objects and sets the hooks; Remove clears the hooks
// and releases the objects.
void InstallErrorTranslation();
void RemoveErrorTranslation();

// The preallocated objects; null outside the translation layer's lifetime.
EOutOfMemory* OutOfMemoryError();
EInvalidPointer* InvalidPointerError();

}  // namespace repair::runtime

// Processor faults through POSIX signals. SIGSEGV, SIGBUS, SIGFPE and SIGILL
// are caught on an alternate stack (so a stack overflow can be reported too),
// turned into a fault record and delivered through DeliverFault; one that
// arrives during a write waits for it (HoldFaults). SIGPIPE and SIGXFSZ are
// ignored, so a write to a closed pipe or past a file-size limit fails with an
// error number instead. Console interrupts keep their default action.
#pragma once

#include <signal.h>

#include <cstdint>

#include "platform/fault.h"

namespace repair::platform {

// Codes for signals with no row in the fault table; they are reported as
// external exceptions. The first three are the old platform's own numbers.
inline constexpr std::uint32_t kFaultIllegalInstruction = 0xC000001D;
inline constexpr std::uint32_t kFaultMisalignment = 0x80000002;
inline constexpr std::uint32_t kFaultFloatTraps = 0xC00002B5;
// A fault signal that another process sent: 0xE0000000 plus the signal number.
inline constexpr std::uint32_t kFaultSentSignalBase = 0xE0000000;

// Records the main thread's stack region (to tell a stack overflow from other
// access faults) and installs the handlers; call on the main thread.
void InstallSignalHandlers();

// The recorded stack region, [low, high); both 0 when it could not be found.
struct StackRegion {
  std::uintptr_t low = 0;
  std::uintptr_t high = 0;
};
StackRegion MainStackRegion();
void RecordMainStack();

// Blocks the fault signals for the rest of the process: a report or the
// "Runtime error" message, once begun, is the only one.
void BlockFaultSignals();

// The fault record of a caught signal; `ucontext` is the handler's third
// argument (null: no access kind and no instruction address).
FaultRecord FaultFromSignal(const siginfo_t& info, const void* ucontext);

}  // namespace repair::platform

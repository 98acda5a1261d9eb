// The fault dispatch: software faults of the emulated unit and processor faults
// (signals) arrive here as one record and go to the handler that start-up installed.
#pragma once

#include <cstdint>

namespace repair::platform {

// Fault codes, as the old platform numbered them.
inline constexpr std::uint32_t kFaultAccessViolation = 0xC0000005;
inline constexpr std::uint32_t kFaultArrayBounds = 0xC000008C;
inline constexpr std::uint32_t kFaultFloatDenormal = 0xC000008D;
inline constexpr std::uint32_t kFaultFloatZeroDivide = 0xC000008E;
inline constexpr std::uint32_t kFaultFloatInexact = 0xC000008F;
inline constexpr std::uint32_t kFaultFloatInvalid = 0xC0000090;
inline constexpr std::uint32_t kFaultFloatOverflow = 0xC0000091;
inline constexpr std::uint32_t kFaultFloatStackCheck = 0xC0000092;
inline constexpr std::uint32_t kFaultFloatUnderflow = 0xC0000093;
inline constexpr std::uint32_t kFaultIntZeroDivide = 0xC0000094;
inline constexpr std::uint32_t kFaultIntOverflow = 0xC0000095;
inline constexpr std::uint32_t kFaultPrivileged = 0xC0000096;
inline constexpr std::uint32_t kFaultStackOverflow = 0xC00000FD;
inline constexpr std::uint32_t kFaultControlC = 0xC000013A;

struct FaultRecord {
  std::uint32_t code = 0;
  std::uintptr_t address = 0;  // the code address at which the fault happened
  std::uint32_t parameter_count = 0;
  std::uintptr_t parameters[2] = {0, 0};  // access faults: 1 write / 0 read, accessed address
};

// Must not return: it ends the process (or, in tests, leaves by its own means).
using FaultHandler = void (*)(const FaultRecord& fault);

void SetFaultHandler(FaultHandler handler);
FaultHandler CurrentFaultHandler();

// Hands the fault to the installed handler. Start-up installs one before any
// fault can arrive and the process ends with it in place; were there none,
// the process would end as an unhandled fault ends it, by abort().
[[noreturn]] void DeliverFault(const FaultRecord& fault);

// While a write hands bytes to the kernel, a fault signal waits until the
// write has returned: only then can a report tell which bytes the kernel
// took. HoldFaults and ReleaseFaults make no system call; ReleaseFaults
// delivers a fault that waited. From a signal handler, HoldFault says whether
// the fault now waits. At most one waits: a second fault is delivered at
// once, the waiting one first, so that a fault that the write itself raised
// (and raises again when the handler returns) cannot loop.
void HoldFaults();
void ReleaseFaults();
bool HoldFault(const FaultRecord& fault);

}  // namespace repair::platform

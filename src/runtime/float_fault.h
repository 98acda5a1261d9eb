// The emulated unit's faults, handed on to the platform's fault dispatch with
// the codes the old platform gave them. Start-up installs it as the unit's
// fault handler.
#pragma once

#include <cstdint>

#include "x87/fpu_fault.h"

namespace repair::runtime {

// The old platform's fault code of one unit condition (an exception bit).
std::uint32_t FloatFaultCode(std::uint16_t condition);

[[noreturn]] void DeliverFloatFault(const x87::FpuFault& fault);

}  // namespace repair::runtime

// The unit's one seam to its host: how a fault leaves it. A raised condition
// whose mask is clear goes, as a fault record, to the handler that the host
// installed (start-up does); the handler does not return.
#pragma once

#include <cstdint>

namespace repair::x87 {

struct FpuFault {
  // The highest-priority unmasked condition, one exception bit (kExInvalid,
  // kExDenormal, kExZeroDivide, kExOverflow, kExUnderflow, kExPrecision, in
  // that order): the unit reports that one only.
  std::uint16_t condition = 0;
  std::uintptr_t address = 0;  // the code address charged with it
};

using FpuFaultHandler = void (*)(const FpuFault& fault);

void SetFpuFaultHandler(FpuFaultHandler handler);
FpuFaultHandler CurrentFpuFaultHandler();

// The highest-priority condition of a non-empty set of unmasked ones.
std::uint16_t HighestPriorityCondition(std::uint16_t unmasked);

}  // namespace repair::x87

/*
 * Translates a fault of the emulated unit into a platform fault record and delivers it; control
 * does not come back.
 */
#include "runtime/float_fault.h"

#include "platform/fault.h"
#include "x87/fpu_state.h"

namespace repair::runtime {

std::uint32_t FloatFaultCode(std::uint16_t condition) {
  switch (condition) {
    case x87::kExInvalid:
      return platform::kFaultFloatInvalid;
    case x87::kExDenormal:
      return platform::kFaultFloatDenormal;
    case x87::kExZeroDivide:
      return platform::kFaultFloatZeroDivide;
    case x87::kExOverflow:
      return platform::kFaultFloatOverflow;
    case x87::kExUnderflow:
      return platform::kFaultFloatUnderflow;
    // Besides the inexact condition, this takes a value with several bits set, since the cases
    // compare the whole value and not single bits.
    default:
      return platform::kFaultFloatInexact;
  }
}

void DeliverFloatFault(const x87::FpuFault& fault) {
  platform::FaultRecord record;
  record.code = FloatFaultCode(fault.condition);
  record.address = fault.address;
  platform::DeliverFault(record);
}

}  // namespace repair::runtime

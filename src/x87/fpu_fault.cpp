#include "x87/fpu_fault.h"

#include <cstdlib>

#include "x87/charged_address.h"
#include "x87/fpu_result.h"
#include "x87/fpu_state.h"

namespace repair::x87 {
namespace {

FpuFaultHandler g_handler = nullptr;

}  // namespace

void SetFpuFaultHandler(FpuFaultHandler handler) {
  g_handler = handler;
}
FpuFaultHandler CurrentFpuFaultHandler() {
  return g_handler;
}

std::uint16_t HighestPriorityCondition(std::uint16_t unmasked) {
  for (const std::uint16_t condition :
       {kExInvalid, kExDenormal, kExZeroDivide, kExOverflow, kExUnderflow}) {
    if ((unmasked & condition) != 0) return condition;
  }
  return kExPrecision;
}

namespace fpu_detail {

void RaiseUnmasked(FpuState& state, std::uint16_t flags) {
  auto unmasked = static_cast<std::uint16_t>(flags & ~state.control & kExAll);
  // An exact tiny result is an underflow only while underflow is unmasked.
  if ((flags & kTinyExact) != 0 && (state.control & kExUnderflow) == 0) {
    unmasked = static_cast<std::uint16_t>(unmasked | kExUnderflow);
    state.status = static_cast<std::uint16_t>(state.status | kExUnderflow);
  }
  if (unmasked == 0) return;
  const FpuFault fault{HighestPriorityCondition(unmasked), REPAIR_CALLER_ADDRESS()};
  if (g_handler != nullptr) g_handler(fault);
  // No host to take it, or one that came back: nothing sensible can follow.
  std::abort();
}

}  // namespace fpu_detail
}  // namespace repair::x87

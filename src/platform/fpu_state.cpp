/*
 * Sets the control word of the emulated FPU and turns its unmasked conditions into faults. Loading
 * and resetting both accept only extended precision with round to nearest; another setting ends
 * the process with status 3 before the state is touched. CheckSlow weighs an operation's flags
 * against the masks in the control word and hands what remains to DeliverFpuFault, which reduces
 * it to one fault code.
 */
#include <unistd.h>

#include <cstddef>

#include "platform/fault.h"
#include "platform/fpu_internal.h"
#include "platform/fpu_state.h"

namespace repair::platform {
namespace {

[[noreturn]] void Refuse(const char* text, std::size_t length) {
  // Nothing sensible can run under a setting the emulation does not have.
  const ssize_t ignored = write(2, text, length);
  static_cast<void>(ignored);
  _exit(3);
}

void CheckSupported(std::uint16_t control) {
  static constexpr char kPrecision[] = "unsupported precision control in FPU control word\n";
  static constexpr char kRounding[] = "unsupported rounding control in FPU control word\n";
  // sizeof counts the closing zero, which is not part of the message, hence the - 1.
  if ((control & kPrecisionControlMask) != kPrecisionExtended) Refuse(kPrecision, sizeof kPrecision - 1);
  if ((control & kRoundingControlMask) != kRoundNearest) Refuse(kRounding, sizeof kRounding - 1);
}

}  // namespace

// The status word keeps its bits here, unlike in ResetFpu.
void LoadControlWord(FpuState& state, std::uint16_t control) {
  CheckSupported(control);
  state.control = control;
}

void ResetFpu(FpuState& state, std::uint16_t control) {
  CheckSupported(control);
  state.status = 0;
  state.control = control;
}

namespace fpu_detail {

void DeliverFpuFault(std::uint16_t unmasked, std::uintptr_t address) {
  // The unit reports the highest-priority condition only.
  FaultRecord record;
  // With invalid and inexact both unmasked, this first test wins and inexact goes unreported.
  if ((unmasked & kExInvalid) != 0) {
    record.code = kFaultFloatInvalid;
  } else if ((unmasked & kExDenormal) != 0) {
    record.code = kFaultFloatDenormal;
  } else if ((unmasked & kExZeroDivide) != 0) {
    record.code = kFaultFloatZeroDivide;
  } else if ((unmasked & kExOverflow) != 0) {
    record.code = kFaultFloatOverflow;
  } else if ((unmasked & kExUnderflow) != 0) {
    record.code = kFaultFloatUnderflow;
  } else {
    record.code = kFaultFloatInexact;
  }
  record.address = address;
  DeliverFault(record);
}

void CheckSlow(FpuState& state, std::uint16_t flags, std::uintptr_t address) {
  // A set control bit masks its condition: a zero-divide flag survives only where the control word
  // has that bit clear.
  auto unmasked = static_cast<std::uint16_t>(flags & ~state.control & kExAll);
  // An exact tiny result is an underflow only while underflow is unmasked.
  if ((flags & kTinyExact) != 0 && (state.control & kExUnderflow) == 0) {
    unmasked = static_cast<std::uint16_t>(unmasked | kExUnderflow);
    state.status = static_cast<std::uint16_t>(state.status | kExUnderflow);
  }
  if (unmasked != 0) DeliverFpuFault(unmasked, address);
}

}  // namespace fpu_detail
}  // namespace repair::platform

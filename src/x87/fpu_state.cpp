/*
 * Guards the unit's control word: both loaders ask UnsupportedControl before they write anything,
 * so a refused word leaves control and status untouched.
 */
#include "x87/fpu_state.h"

namespace repair::x87 {

FpuState& RunningFpuByCall() {
  return CurrentFpu();
}

const char* UnsupportedControl(std::uint16_t control) {
  if ((control & kPrecisionControlMask) != kPrecisionExtended) {
    return "unsupported precision control in FPU control word";
  }
  if ((control & kRoundingControlMask) != kRoundNearest) {
    return "unsupported rounding control in FPU control word";
  }
  return nullptr;
}

bool LoadControlWord(FpuState& state, std::uint16_t control) {
  if (UnsupportedControl(control) != nullptr) return false;
  // status is left alone, so flags already raised survive a load, unlike in ResetFpu.
  state.control = control;
  return true;
}

bool ResetFpu(FpuState& state, std::uint16_t control) {
  if (UnsupportedControl(control) != nullptr) return false;
  state.status = 0;
  state.control = control;
  return true;
}

}  // namespace repair::x87

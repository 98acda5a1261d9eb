// Puts the running thread's unit under a given control word for one test and
// turns a delivered fault into a C++ exception the test can catch; restores the
// power-on word and the previous fault handler afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "x87/fpu_fault.h"
#include "x87/fpu_state.h"

namespace repair::console::testing {

struct FaultCaught {
  std::uint16_t condition;  // the unit's condition, one exception bit
  std::uintptr_t address;
};

inline void ThrowFault(const x87::FpuFault& fault) {
  throw FaultCaught{fault.condition, fault.address};
}

class FpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_handler_ = x87::CurrentFpuFaultHandler();
    x87::SetFpuFaultHandler(&ThrowFault);
    x87::ResetFpu(x87::CurrentFpu(), x87::kPowerOnControlWord);
  }
  void TearDown() override {
    x87::ResetFpu(x87::CurrentFpu(), x87::kPowerOnControlWord);
    x87::SetFpuFaultHandler(previous_handler_);
  }
  // The program's own word: overflow, zero-divide and invalid unmasked.
  static void UseProgramControlWord() { x87::ResetFpu(x87::CurrentFpu(), 0x1332); }

 private:
  x87::FpuFaultHandler previous_handler_ = nullptr;
};

}  // namespace repair::console::testing

// Puts the running thread's unit under a given control word for one test and
// turns a delivered fault into a C++ exception the test can catch; restores the
// power-on word and the previous fault handler afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "platform/fault.h"
#include "platform/fpu_state.h"

namespace repair::console::testing {

struct FaultCaught {
  std::uint32_t code;
};

inline void ThrowFault(const platform::FaultRecord& fault) { throw FaultCaught{fault.code}; }

class FpuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_handler_ = platform::CurrentFaultHandler();
    platform::SetFaultHandler(&ThrowFault);
    platform::ResetFpu(platform::CurrentFpu(), platform::kPowerOnControlWord);
  }
  void TearDown() override {
    platform::ResetFpu(platform::CurrentFpu(), platform::kPowerOnControlWord);
    platform::SetFaultHandler(previous_handler_);
  }
  // The program's own word: overflow, zero-divide and invalid unmasked.
  static void UseProgramControlWord() { platform::ResetFpu(platform::CurrentFpu(), 0x1332); }

 private:
  platform::FaultHandler previous_handler_ = nullptr;
};

}  // namespace repair::console::testing

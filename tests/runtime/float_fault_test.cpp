// The unit's conditions reach the fault dispatch with the old platform's codes.
#include "runtime/float_fault.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "x87/fpu_state.h"

namespace repair::runtime {
namespace {

TEST(FloatFaultCode, EachConditionHasTheOldPlatformsCode) {
  const struct {
    std::uint16_t condition;
    std::uint32_t code;
  } cases[] = {
      {x87::kExInvalid, platform::kFaultFloatInvalid},
      {x87::kExDenormal, platform::kFaultFloatDenormal},
      {x87::kExZeroDivide, platform::kFaultFloatZeroDivide},
      {x87::kExOverflow, platform::kFaultFloatOverflow},
      {x87::kExUnderflow, platform::kFaultFloatUnderflow},
      {x87::kExPrecision, platform::kFaultFloatInexact},
  };
  for (const auto& c : cases) EXPECT_EQ(FloatFaultCode(c.condition), c.code) << c.condition;
}

}  // namespace
}  // namespace repair::runtime

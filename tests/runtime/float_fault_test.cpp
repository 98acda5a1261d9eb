// The unit's conditions reach the report as the old platform's faults did:
// its code for each, and the class and message that the code's row gives.
#include "runtime/float_fault.h"

#include <gtest/gtest.h>

#include "platform/fault.h"
#include "platform/module.h"
#include "runtime/error_tables.h"
#include "runtime/fault_error.h"
#include "x87/fpu_state.h"

namespace repair::runtime {
namespace {

TEST(FloatFaultCode, EachConditionIsReportedAsTheOldPlatformsFault) {
  platform::RecordOwnModule();
  LoadErrorTexts();
  const struct {
    std::uint16_t condition;
    std::uint32_t code;
    const char* class_name;
    const char* message;
  } cases[] = {
      {x87::kExInvalid, 0xC0000090, "EInvalidOp", "Invalid floating point operation"},
      {x87::kExDenormal, 0xC000008D, "EUnderflow", "Floating point underflow"},
      {x87::kExZeroDivide, 0xC000008E, "EZeroDivide", "Floating point division by zero"},
      {x87::kExOverflow, 0xC0000091, "EOverflow", "Floating point overflow"},
      {x87::kExUnderflow, 0xC0000093, "EUnderflow", "Floating point underflow"},
      {x87::kExPrecision, 0xC000008F, "EInvalidOp", "Invalid floating point operation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    EXPECT_EQ(FloatFaultCode(c.condition), c.code);
    platform::FaultRecord fault;
    fault.code = FloatFaultCode(c.condition);
    const Exception* error = CreateFaultError(fault)->AsException();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error->ClassName(), c.class_name);
    EXPECT_STREQ(error->Message(), c.message);
  }
}

}  // namespace
}  // namespace repair::runtime

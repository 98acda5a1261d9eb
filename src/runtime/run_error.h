// Raising a run-time error: never returns.
#pragma once

#include <cstdint>

#include "x87/charged_address.h"

namespace repair::runtime {

enum class RunErrorKind : std::uint8_t {
  kInOutError = 0,
  kOutOfMemory = 1,
  kInvalidPointer = 2,
  kDivByZero = 3,
  kRangeError = 4,
  kIntOverflow = 5,
  kInvalidOp = 6,
  kZeroDivide = 7,
  kOverflow = 8,
  kUnderflow = 9,
  kAccessViolation = 11,
  kPrivilege = 12,
  kControlC = 13,
  kStackOverflow = 14,
  kExternalException = 22,
};

[[noreturn]] void RaiseRunError(RunErrorKind kind, std::uintptr_t address);

// The address of the code just after the call of this function in its caller:
// the position to charge an error to.
REPAIR_OPAQUE std::uintptr_t CurrentCodeAddress();

}  // namespace repair::runtime

// The program's string table: every message text of the error layer, compiled
// into the program and looked up by number into a caller's buffer.
#pragma once

#include <cstddef>
#include <cstdint>

namespace repair::runtime {

enum class TextId : std::uint16_t {
  // Kinds table.
  kOutOfMemory = 1,
  kInvalidPointer,
  kDivByZero,
  kRangeError,
  kIntOverflow,
  kInvalidOp,
  kZeroDivide,
  kOverflow,
  kUnderflow,
  kAccessViolation,
  kPrivilege,
  kControlC,
  kStackOverflow,
  kExternalException,
  // I/O table.
  kFileNotFound,
  kInvalidFilename,
  kTooManyOpenFiles,
  kAccessDenied,
  kEndOfFile,
  kDiskFull,
  kInvalidInput,
  kIoErrorNumber,
  // Access-violation messages and the report.
  kAccessViolationInModule,
  kAccessViolationNoModule,
  kWrite,
  kRead,
  kReportTemplate,
};

// Copies the text into the buffer, cut to capacity - 1 characters and
// zero-terminated; returns its length, 0 for an unknown id (buffer then empty).
std::size_t LoadString(TextId id, char* buffer, std::size_t capacity);

}  // namespace repair::runtime

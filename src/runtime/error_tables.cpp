/*
 * Answers lookups from an error kind or I/O code to its class, message or exit number.
 * LoadErrorTexts fills the message columns, and the searches then return pointers into the static
 * tables, so the results need no release. The exit numbers come from a switch and do not depend on
 * that loading.
 */
#include "runtime/error_tables.h"

namespace repair::runtime {
namespace {

// Gives each class's construction the same function type, so that a table row can hold it; a
// constructor's address cannot be taken. The message is copied into the object.
template <class T>
TObject* Create(const char* message) {
  return NewError<T>(message);
}

// Rows are found by kind, not by position, so their order is free. Each kind that FaultToKind can
// return needs a row, except the access violation and external exception, for which
// CreateFaultError builds the text itself.
TExceptRec g_except_map[] = {
    {RunErrorKind::kDivByZero, &Create<EDivByZero>, TextId::kDivByZero, {}},
    {RunErrorKind::kRangeError, &Create<ERangeError>, TextId::kRangeError, {}},
    {RunErrorKind::kIntOverflow, &Create<EIntOverflow>, TextId::kIntOverflow, {}},
    {RunErrorKind::kInvalidOp, &Create<EInvalidOp>, TextId::kInvalidOp, {}},
    {RunErrorKind::kZeroDivide, &Create<EZeroDivide>, TextId::kZeroDivide, {}},
    {RunErrorKind::kOverflow, &Create<EOverflow>, TextId::kOverflow, {}},
    {RunErrorKind::kUnderflow, &Create<EUnderflow>, TextId::kUnderflow, {}},
    {RunErrorKind::kAccessViolation, &Create<EAccessViolation>, TextId::kAccessViolation, {}},
    {RunErrorKind::kPrivilege, &Create<EPrivilege>, TextId::kPrivilege, {}},
    {RunErrorKind::kControlC, &Create<EControlC>, TextId::kControlC, {}},
    {RunErrorKind::kStackOverflow, &Create<EStackOverflow>, TextId::kStackOverflow, {}},
    {RunErrorKind::kExternalException, &Create<EExternalException>, TextId::kExternalException, {}},
};

TErrorRec g_io_map[] = {
    {2, TextId::kFileNotFound, {}},     {3, TextId::kInvalidFilename, {}},
    {4, TextId::kTooManyOpenFiles, {}}, {5, TextId::kAccessDenied, {}},
    {100, TextId::kEndOfFile, {}},      {101, TextId::kDiskFull, {}},
    {106, TextId::kInvalidInput, {}},
};

}  // namespace

// Until this runs the messages are empty strings, not null, so a lookup made too early still finds
// its row but yields no text.
void LoadErrorTexts() {
  for (TExceptRec& row : g_except_map) LoadString(row.text, row.message, sizeof row.message);
  for (TErrorRec& row : g_io_map) LoadString(row.text, row.message, sizeof row.message);
}

const TExceptRec* ExceptRecord(RunErrorKind kind) {
  for (const TExceptRec& row : g_except_map) {
    if (row.kind == kind) return &row;
  }
  return nullptr;
}

const char* IoErrorMessage(std::int32_t code) {
  for (const TErrorRec& row : g_io_map) {
    if (row.code == code) return row.message;
  }
  return nullptr;
}

// Integer and floating-point division by zero share 200, so the number alone does not tell them
// apart.
std::uint8_t RunErrorNumber(RunErrorKind kind) {
  switch (kind) {
    case RunErrorKind::kInOutError:
      return 0;
    case RunErrorKind::kOutOfMemory:
      return 203;
    case RunErrorKind::kInvalidPointer:
      return 204;
    case RunErrorKind::kDivByZero:
      return 200;
    case RunErrorKind::kRangeError:
      return 201;
    case RunErrorKind::kIntOverflow:
      return 215;
    case RunErrorKind::kInvalidOp:
      return 207;
    case RunErrorKind::kZeroDivide:
      return 200;
    case RunErrorKind::kOverflow:
      return 205;
    case RunErrorKind::kUnderflow:
      return 206;
    case RunErrorKind::kAccessViolation:
      return 216;
    case RunErrorKind::kPrivilege:
      return 218;
    case RunErrorKind::kControlC:
      return 217;
    case RunErrorKind::kStackOverflow:
      return 202;
    // The table's 0 would end a failed run with the status of success; no
    // fallback of this system reaches it, faults included (they get 255).
    case RunErrorKind::kExternalException:
      return 255;
  }
  // Reached only by a value that is no enumerator, since the switch covers the named kinds without
  // a default.
  return 255;
}

}  // namespace repair::runtime

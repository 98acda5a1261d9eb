/*
 * Turns a platform fault record into an error object in a static slot. The fault code is mapped to
 * a kind, and the kind picks one of three ways to get the message: an access violation describes
 * the access, an unlisted code is printed as a number, and the others take the text of their table
 * row. That last way needs LoadErrorTexts to have run.
 */
#include "runtime/fault_error.h"

#include "platform/module.h"
#include "runtime/error_tables.h"
#include "runtime/format_text.h"
#include "runtime/string_table.h"

namespace repair::runtime {
namespace {

struct FaultKind {
  std::uint32_t code;
  RunErrorKind kind;
};

// Several codes may share a kind: a denormal operand is reported as underflow, and inexact,
// invalid and stack-check faults all become an invalid operation.
constexpr FaultKind kFaultKinds[] = {
    {platform::kFaultAccessViolation, RunErrorKind::kAccessViolation},
    {platform::kFaultArrayBounds, RunErrorKind::kRangeError},
    {platform::kFaultFloatDenormal, RunErrorKind::kUnderflow},
    {platform::kFaultFloatZeroDivide, RunErrorKind::kZeroDivide},
    {platform::kFaultFloatInexact, RunErrorKind::kInvalidOp},
    {platform::kFaultFloatInvalid, RunErrorKind::kInvalidOp},
    {platform::kFaultFloatOverflow, RunErrorKind::kOverflow},
    {platform::kFaultFloatStackCheck, RunErrorKind::kInvalidOp},
    {platform::kFaultFloatUnderflow, RunErrorKind::kUnderflow},
    {platform::kFaultIntZeroDivide, RunErrorKind::kDivByZero},
    {platform::kFaultIntOverflow, RunErrorKind::kIntOverflow},
    {platform::kFaultPrivileged, RunErrorKind::kPrivilege},
    {platform::kFaultStackOverflow, RunErrorKind::kStackOverflow},
    {platform::kFaultControlC, RunErrorKind::kControlC},
};

TObject* CreateAccessViolation(const platform::FaultRecord& fault) {
  char operation[8];
  // The first parameter tells a write (not 0) from a read (0); the second is the address that was
  // accessed, as opposed to the address of the faulting code.
  LoadString(fault.parameters[0] != 0 ? TextId::kWrite : TextId::kRead, operation,
             sizeof operation);
  const std::uintptr_t accessed = fault.parameters[1];

  char format[128];
  char message[Exception::kMessageCapacity];
  platform::ModuleInfo module;
  // A module with an empty path has no name to print, so it takes the same text as an address
  // outside any module.
  if (platform::FindModule(fault.address, &module) && module.path[0] != '\0') {
    char module_name[kModuleNameCapacity];
    CopyText(module_name, sizeof module_name, FileNameOf(module.path));
    LoadString(TextId::kAccessViolationInModule, format, sizeof format);
    FormatText(message, sizeof message, format,
               {FormatArg::Address(fault.address), FormatArg::Text(module_name),
                FormatArg::Text(operation), FormatArg::Address(accessed)});
  } else {
    LoadString(TextId::kAccessViolationNoModule, format, sizeof format);
    FormatText(message, sizeof message, format,
               {FormatArg::Address(fault.address), FormatArg::Text(operation),
                FormatArg::Address(accessed)});
  }
  // The constructor copies the text, so the local buffer may go out of scope.
  return NewError<EAccessViolation>(static_cast<const char*>(message));
}

}  // namespace

RunErrorKind FaultToKind(std::uint32_t code) {
  for (const FaultKind& row : kFaultKinds) {
    if (row.code == code) return row.kind;
  }
  return RunErrorKind::kExternalException;
}

TObject* CreateFaultError(const platform::FaultRecord& fault) {
  const RunErrorKind kind = FaultToKind(fault.code);
  if (kind == RunErrorKind::kAccessViolation) return CreateAccessViolation(fault);
  if (kind == RunErrorKind::kExternalException) {
    char format[kTableMessageCapacity];
    LoadString(TextId::kExternalException, format, sizeof format);
    char message[kTableMessageCapacity];
    // The text carries the code in hex without padding, so 0xC000001D would appear as C000001D.
    FormatText(message, sizeof message, format, {FormatArg::Hex(fault.code)});
    return NewError<EExternalException>(static_cast<const char*>(message));
  }
  // Not null here: the kinds left over after the two cases above all have a row in the kinds
  // table.
  const TExceptRec* row = ExceptRecord(kind);
  return row->create(row->message);
}

}  // namespace repair::runtime

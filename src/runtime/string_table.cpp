/*
 * Finds a message text by a linear search through a constant array and copies it, cut to fit, into
 * the caller's buffer. Texts with placeholders come back unexpanded; CreateIoError, for one,
 * passes its text on to FormatText.
 */
#include "runtime/string_table.h"

#include "runtime/format_text.h"

namespace repair::runtime {
namespace {

struct Entry {
  TextId id;
  const char* text;
};

// Rows are found by id, not by position, so their order is free. A changed placeholder must still
// fit the arguments its users give: the %d of kIoErrorNumber takes the signed code.
constexpr Entry kStrings[] = {
    {TextId::kOutOfMemory, "Out of memory"},
    {TextId::kInvalidPointer, "Invalid pointer operation"},
    {TextId::kDivByZero, "Division by zero"},
    {TextId::kRangeError, "Range check error"},
    {TextId::kIntOverflow, "Integer overflow"},
    {TextId::kInvalidOp, "Invalid floating point operation"},
    {TextId::kZeroDivide, "Floating point division by zero"},
    {TextId::kOverflow, "Floating point overflow"},
    {TextId::kUnderflow, "Floating point underflow"},
    {TextId::kAccessViolation, "Access violation"},
    {TextId::kPrivilege, "Privileged instruction"},
    {TextId::kControlC, "Control-C hit"},
    {TextId::kStackOverflow, "Stack overflow"},
    {TextId::kExternalException, "External exception %x"},
    {TextId::kFileNotFound, "File not found"},
    {TextId::kInvalidFilename, "Invalid filename"},
    {TextId::kTooManyOpenFiles, "Too many open files"},
    {TextId::kAccessDenied, "File access denied"},
    {TextId::kEndOfFile, "Read beyond end of file"},
    {TextId::kDiskFull, "Disk full"},
    {TextId::kInvalidInput, "Invalid numeric input"},
    {TextId::kIoErrorNumber, "I/O error %d"},
    {TextId::kAccessViolationInModule,
     "Access violation at address %p in module '%s'. %s of address %p"},
    {TextId::kAccessViolationNoModule, "Access violation at address %p. %s of address %p"},
    {TextId::kWrite, "Write"},
    {TextId::kRead, "Read"},
    {TextId::kReportTemplate, "Exception %s in module %s at %p.\r\n%s%s\r\n"},
};

}  // namespace

std::size_t LoadString(TextId id, char* buffer, std::size_t capacity) {
  for (const Entry& entry : kStrings) {
    // The first match wins, so a second row with the same id would never be reached.
    if (entry.id == id) return CopyText(buffer, capacity, entry.text);
  }
  // Copying an empty text still terminates the buffer, which in CreateIoError is uninitialised
  // until this call.
  return CopyText(buffer, capacity, "");
}

}  // namespace repair::runtime

// The report of an error that nothing handled, on standard error:
//   Exception <class> in module <name> at <offset>.\r\n<message><dot>\r\n
// followed by one more CR LF in a second write.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/error_classes.h"

namespace repair::runtime {

inline constexpr std::size_t kReportCapacity = 1024;

// The offset is `address` minus the load address of the module holding it (8
// hex digits); with no module, the program's own name and address - 0x1000.
// The dot is "." after a non-empty message that does not end in one. Cut at
// capacity - 1 characters and zero-terminated; returns the length.
std::size_t FormatErrorReport(const TObject* error, std::uintptr_t address, char* buffer,
                              std::size_t capacity);

// Flushes the standard output channel and checks it, writes the report, ends
// the process with status 1. A failure of that flush is raised from here and
// reported in its place.
[[noreturn]] void ReportUnhandledError(TObject* error, std::uintptr_t address);

// After the closing push of the output at the end of a normal run: when that
// push failed, the bytes it carried are lost, so the run must not look like a
// success. Reports the pending I/O error as ReportUnhandledError would, charged
// to `address`, and sets the exit status to 1. Does nothing otherwise, or when
// the run already ends with another status.
void ReportFailedClose(std::uintptr_t address);

// Forgets the reports made so far, as a new process would have none. For tests
// that run the whole program many times in one process.
void ResetReportDepth();

}  // namespace repair::runtime

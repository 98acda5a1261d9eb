// The exit status and the pending run-time error of the "Runtime error"
// fallback: how a failure ends the process while no translation is in force.
#pragma once

#include <cstdint>

namespace repair::runtime {

// Handed to the platform when the process ends; set only by Terminate.
extern std::int32_t ExitStatus;
// A run-time error is pending at termination when this is not 0.
extern std::uintptr_t RunErrorAddress;

// "Runtime error" + ExitStatus right-aligned in 4 + " at " + RunErrorAddress
// (8 hex digits, 16 when the address does not fit in 32 bits); the channel's
// pending bytes go first. Written to standard output in two writes (the text,
// then CR LF); their results are ignored.
void WriteRunErrorMessage();

// Charges the pending run-time error to `address` and terminates with `number`.
[[noreturn]] void RunErrorFallback(std::uint8_t number, std::uintptr_t address);

}  // namespace repair::runtime

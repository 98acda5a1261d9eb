// Start-up and the orderly end of the process.
#pragma once

#include <cstdint>

namespace repair::runtime {

// What the layers above give start-up: the floating-point environment's two steps.
struct FloatingPointSteps {
  void (*init)() = nullptr;   // run by the core run-time unit's initialisation
  void (*reset)() = nullptr;  // run by the top-level handler before it reports
};

// Records the program's module, installs the top-level handler and runs the
// unit initialisations in order.
void StartUp(const FloatingPointSteps& steps);

// Sets the exit status, finalises the units in reverse order, ends the process.
[[noreturn]] void Terminate(std::int32_t status);

}  // namespace repair::runtime

// Ending the process, and the program's own module.
#pragma once

#include <cstdint>

namespace repair::platform {

// Ends the process with the status (_exit). Tests may install an exit hook
// that leaves by its own means instead; the hook must not return.
[[noreturn]] void ExitProcess(int status);
using ExitHook = void (*)(int status);
void SetExitHook(ExitHook hook);

}  // namespace repair::platform

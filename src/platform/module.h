// Which loaded module holds a code address, and where it is loaded.
#pragma once

#include <cstddef>
#include <cstdint>

namespace repair::platform {

// The longest path kept: Linux's PATH_MAX, zero included. The whole path is
// kept, not the old platform's 260 characters, so that the name after its
// last '/' is never lost to a cut; a report cuts that name by its own limits.
inline constexpr std::size_t kModulePathCapacity = 4096;

struct ModuleInfo {
  std::uintptr_t base = 0;              // load address
  char path[kModulePathCapacity] = {};  // zero-terminated
};

// Records the program's own module; start-up calls it before anything can fail.
void RecordOwnModule();
// The program's own module as recorded: its path is the one it was started
// by, with links in the last part followed (/proc/self/exe only where the
// loader does not say).
const ModuleInfo& OwnModule();

// Looks up the module holding `address`; false when none does.
// Allocates nothing, so the report path may use it.
bool FindModule(std::uintptr_t address, ModuleInfo* info);

}  // namespace repair::platform

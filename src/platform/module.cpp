#include "platform/module.h"

#include <dlfcn.h>
#include <unistd.h>

namespace repair::platform {
namespace {

ModuleInfo g_own;

void CopyPath(char* target, const char* source) {
  std::size_t i = 0;
  for (; i + 1 < sizeof ModuleInfo::path && source[i] != '\0'; ++i) target[i] = source[i];
  target[i] = '\0';
}

}  // namespace

void RecordOwnModule() {
  // This code is linked into the main program, so its own address names it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RecordOwnModule), &info) != 0) {
    g_own.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  const ssize_t length = readlink("/proc/self/exe", g_own.path, sizeof g_own.path - 1);
  g_own.path[length > 0 ? static_cast<std::size_t>(length) : 0] = '\0';
}

const ModuleInfo& OwnModule() { return g_own; }

bool FindModule(std::uintptr_t address, ModuleInfo* info) {
  Dl_info found{};
  if (address == 0 || dladdr(reinterpret_cast<void*>(address), &found) == 0 ||
      found.dli_fbase == nullptr) {
    return false;
  }
  info->base = reinterpret_cast<std::uintptr_t>(found.dli_fbase);
  // The main program's entry carries no usable file name; its path is the one
  // recorded at start-up.
  if (g_own.base != 0 && info->base == g_own.base) {
    CopyPath(info->path, g_own.path);
  } else {
    CopyPath(info->path, found.dli_fname != nullptr ? found.dli_fname : "");
  }
  return true;
}

}  // namespace repair::platform

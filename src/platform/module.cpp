#include "platform/module.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

namespace repair::platform {
namespace {

ModuleInfo g_own;

void CopyPath(char* target, const char* source) {
  std::size_t i = 0;
  for (; i + 1 < sizeof ModuleInfo::path && source[i] != '\0'; ++i) target[i] = source[i];
  target[i] = '\0';
}

// Follows links in the path's last part to the file they name, in place;
// stops where a target would not fit. Each step is one readlink, and a path
// that is no link costs one that fails.
void FollowLinks(char* path) {
  // As the kernel's own limit on nested links.
  constexpr int kMaxLinks = 40;
  for (int step = 0; step < kMaxLinks; ++step) {
    char target[kModulePathCapacity];
    const ssize_t length = readlink(path, target, sizeof target - 1);
    if (length <= 0) return;
    target[length] = '\0';
    // A relative target lies in the link's folder.
    std::size_t folder = 0;
    if (target[0] != '/') {
      for (std::size_t i = 0; path[i] != '\0'; ++i) {
        if (path[i] == '/') folder = i + 1;
      }
    }
    if (folder + static_cast<std::size_t>(length) >= kModulePathCapacity) return;
    CopyPath(path + folder, target);
  }
}

}  // namespace

void RecordOwnModule() {
  // This code is linked into the main program, so its own address names it.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&RecordOwnModule), &info) != 0) {
    g_own.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  // The path the loader was given (at most PATH_MAX, so it always fits),
  // its links followed: the file the code came from, as /proc/self/exe names
  // it, but without /proc and without its limit on the whole path's length.
  const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started != nullptr && started[0] != '\0') {
    CopyPath(g_own.path, started);
    FollowLinks(g_own.path);
    return;
  }
  const ssize_t length = readlink("/proc/self/exe", g_own.path, sizeof g_own.path - 1);
  g_own.path[length > 0 ? static_cast<std::size_t>(length) : 0] = '\0';
}

const ModuleInfo& OwnModule() {
  return g_own;
}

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

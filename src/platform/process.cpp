/*
 * Ends the process through _exit, which skips atexit handlers, after calling the hook if one is
 * set.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>

namespace repair::platform {
namespace {
ExitHook g_exit_hook = nullptr;
}  // namespace

void SetExitHook(ExitHook hook) {
  g_exit_hook = hook;
}

void ExitProcess(int status) {
  if (g_exit_hook != nullptr) g_exit_hook(status);
  _exit(status);
}

}  // namespace repair::platform

#include "platform/fault.h"

#include <unistd.h>

#include <cstdlib>

namespace repair::platform {
namespace {
FaultHandler g_handler = nullptr;

void WriteStderr(const char* text, std::size_t length) {
  // Best effort: nothing more can be done when standard error is gone.
  const ssize_t ignored = write(2, text, length);
  static_cast<void>(ignored);
}
}  // namespace

void SetFaultHandler(FaultHandler handler) { g_handler = handler; }
FaultHandler CurrentFaultHandler() { return g_handler; }

void DeliverFault(const FaultRecord& fault) {
  if (g_handler != nullptr) g_handler(fault);
  // No handler, or one that came back: say which fault and stop.
  char text[] = "fault 00000000 with no handler\n";
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (int i = 0; i < 8; ++i) text[6 + i] = kHex[(fault.code >> (28 - 4 * i)) & 0xFU];
  WriteStderr(text, sizeof text - 1);
  _exit(3);
}

}  // namespace repair::platform

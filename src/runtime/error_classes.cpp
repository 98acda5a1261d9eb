/*
 * Copies messages into error objects and hands out their static slots.
 */
#include "runtime/error_classes.h"

namespace repair::runtime {

Exception::Exception(const char* message) {
  std::size_t i = 0;
  if (message != nullptr) {
    // Stops at 511 characters, leaving the last byte for the zero.
    for (; i + 1 < kMessageCapacity && message[i] != '\0'; ++i) message_[i] = message[i];
  }
  message_[i] = '\0';
}

namespace error_storage {
namespace {
alignas(std::max_align_t) unsigned char g_slots[kSlotCount][kSlotSize];
std::size_t g_used = 0;
}  // namespace

void* NextSlot() {
  // Calls one to four get slots 0 to 3; later calls get 3.
  if (g_used < kSlotCount) ++g_used;
  return g_slots[g_used - 1];
}
}  // namespace error_storage

}  // namespace repair::runtime

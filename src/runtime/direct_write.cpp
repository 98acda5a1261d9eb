/*
 * Looks up the standard handle and sends the text and its line end to it. A failed text write does
 * not hold back the line end; only an invalid handle skips both.
 */
#include "runtime/direct_write.h"

#include <cstdint>

#include "platform/std_io.h"

namespace repair::runtime {

void WriteTextAndLineEnd(int selector, const char* text, std::size_t length) {
  const platform::Handle handle = platform::StdHandle(selector);
  if (handle == platform::kInvalidHandle) return;
  std::uint32_t written = 0;
  static_cast<void>(
      platform::WriteBytes(handle, text, static_cast<std::uint32_t>(length), &written));
  static_cast<void>(platform::WriteBytes(handle, "\r\n", 2, &written));
}

}  // namespace repair::runtime

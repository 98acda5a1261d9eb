/*
 * Hands out a reference to a per-thread code, initially 0.
 */
#include "console/pending_io_error.h"

namespace repair::console {

std::int32_t& PendingIoError() {
  thread_local std::int32_t code = 0;
  return code;
}

}  // namespace repair::console

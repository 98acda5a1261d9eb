// The pending I/O code of the running thread: 0 when none. Console operations
// store codes (a later one overwrites an earlier one); the error layer takes them.
#pragma once

#include <cstdint>

namespace repair::console {

inline constexpr std::int32_t kIoInputNotOpen = 104;
inline constexpr std::int32_t kIoOutputNotOpen = 105;
inline constexpr std::int32_t kIoInvalidNumber = 106;

// Inline: every read and write statement looks at it.
inline std::int32_t& PendingIoError() {
  thread_local constinit std::int32_t code = 0;
  return code;
}

}  // namespace repair::console

// errno to the old platform's error numbers, so that messages stay true.
#pragma once

#include <cstdint>

namespace repair::platform {

inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotEnoughMemory = 8;
inline constexpr std::uint32_t kErrorWriteFault = 29;  // a write that took none of its bytes
inline constexpr std::uint32_t kErrorBrokenPipe = 109;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorDiskFull = 112;
inline constexpr std::uint32_t kErrorNoData = 232;  // a write to a pipe whose reader is gone
inline constexpr std::uint32_t kErrorIoDevice = 1117;

enum class IoDirection { kRead, kWrite };

// EPIPE reads as a broken pipe (109) and writes as 232; EFBIG (past a file-size
// limit) is a full disk, as the old platform said; unknown errno passes through.
std::uint32_t TranslateErrno(int error, IoDirection direction);

}  // namespace repair::platform

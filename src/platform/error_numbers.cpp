/*
 * Folds related errno values into one error number through a stateless switch; only EPIPE also
 * depends on direction.
 */
#include "platform/error_numbers.h"

#include <cerrno>

namespace repair::platform {

std::uint32_t TranslateErrno(int error, IoDirection direction) {
  switch (error) {
    case ENOENT:
      return kErrorFileNotFound;
    // The process's own limit, then the whole system's.
    case EMFILE:
    case ENFILE:
      return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
      return kErrorAccessDenied;
    case EBADF:
      return kErrorInvalidHandle;
    case ENOMEM:
      return kErrorNotEnoughMemory;
    case EINVAL:
      return kErrorInvalidParameter;
    case ENOSPC:
    case EFBIG:
      return kErrorDiskFull;
    case EPIPE:
      return direction == IoDirection::kWrite ? kErrorNoData : kErrorBrokenPipe;
    case EIO:
      return kErrorIoDevice;
    default:
      // Zero stays 0; a negative value wraps modulo 2^32, so -1 becomes 4294967295.
      return static_cast<std::uint32_t>(error);
  }
}

}  // namespace repair::platform

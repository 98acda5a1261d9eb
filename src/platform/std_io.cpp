#include "platform/std_io.h"

#include <poll.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/error_numbers.h"
#include "platform/fault.h"
#include "platform/system_calls.h"

namespace repair::platform {
namespace {

thread_local std::uint32_t t_last_error = 0;

bool Fail(IoDirection direction) {
  t_last_error = TranslateErrno(errno, direction);
  return false;
}

// A non-blocking descriptor: wait until it is ready, then try again.
bool WaitReady(int fd, short events) {
  pollfd entry{fd, events, 0};
  while (ActiveSystemCalls().poll(&entry, 1, -1) < 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

}  // namespace

Handle StdHandle(int selector) {
  int fd = -1;
  switch (selector) {
    case kStdInput:
      fd = 0;
      break;
    case kStdOutput:
      fd = 1;
      break;
    case kStdError:
      fd = 2;
      break;
    default:
      return kInvalidHandle;
  }
  if (ActiveSystemCalls().get_descriptor_flags(fd) < 0) return kInvalidHandle;
  return fd;
}

FileKind FileKindOf(Handle handle) {
  struct stat info {};
  if (ActiveSystemCalls().fstat(static_cast<int>(handle), &info) != 0) return FileKind::kUnknown;
  if (S_ISCHR(info.st_mode)) return FileKind::kChar;
  if (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode)) return FileKind::kPipe;
  return FileKind::kDisk;
}

bool ReadBytes(Handle handle, void* buffer, std::uint32_t capacity, std::uint32_t* received) {
  *received = 0;
  const int fd = static_cast<int>(handle);
  for (;;) {
    const ssize_t n = ActiveSystemCalls().read(fd, buffer, capacity);
    if (n >= 0) {
      *received = static_cast<std::uint32_t>(n);
      return true;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLIN)) continue;
    return Fail(IoDirection::kRead);
  }
}

// The old platform's synchronous write hands over every byte or fails; a
// POSIX write may stop short (a signal, a disk that fills up), so the rest is
// written after it, and a disk that is full shows as the failure of that rest.
// A write that takes nothing of what it is given makes no progress: a failure,
// never a success with bytes missing. Fault signals wait until the bytes are
// handed over (see HoldFaults); the caller's state must already say that
// they are, as the channel's does by emptying its buffer first.
bool WriteBytes(Handle handle, const void* data, std::uint32_t count, std::uint32_t* written) {
  *written = 0;
  const int fd = static_cast<int>(handle);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  std::uint32_t done = 0;
  bool failed = false;
  HoldFaults();
  while (done < count) {
    const ssize_t n = ActiveSystemCalls().write(fd, bytes + done, count - done);
    if (n > 0) {
      done += static_cast<std::uint32_t>(n);
      *written = done;
      continue;
    }
    if (n == 0) {
      t_last_error = kErrorWriteFault;
      failed = true;
      break;
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK) && WaitReady(fd, POLLOUT)) continue;
    t_last_error = TranslateErrno(errno, IoDirection::kWrite);
    failed = true;
    break;
  }
  ReleaseFaults();
  return !failed;
}

std::uint32_t LastError() {
  return t_last_error;
}

void CloseStdHandle(Handle) {}

}  // namespace repair::platform

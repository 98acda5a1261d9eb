// The POSIX calls under the standard I/O layer, reached through one table so
// that tests can put a fake platform underneath. The table starts out holding
// the real calls; an indirect call costs nothing next to the system call.
#pragma once

#include <poll.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace repair::platform {

struct SystemCalls {
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*write)(int fd, const void* data, std::size_t count);
  int (*fstat)(int fd, struct stat* info);
  // fcntl(fd, F_GETFD): whether the descriptor is open at all.
  int (*get_descriptor_flags)(int fd);
  int (*poll)(pollfd* entries, nfds_t count, int timeout_ms);
};

// The calls of the running system.
const SystemCalls& RealSystemCalls();

// The table in force. Tests replace entries and restore RealSystemCalls() after.
SystemCalls& ActiveSystemCalls();

}  // namespace repair::platform

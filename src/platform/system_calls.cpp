#include "platform/system_calls.h"

#include <fcntl.h>
#include <unistd.h>

namespace repair::platform {
namespace {

int GetDescriptorFlags(int fd) {
  return ::fcntl(fd, F_GETFD);
}

constexpr SystemCalls kReal{&::read, &::write, &::fstat, &GetDescriptorFlags, &::poll};

// Constant-initialised, so it holds the real calls before any constructor runs.
constinit SystemCalls g_active = kReal;

}  // namespace

const SystemCalls& RealSystemCalls() {
  return kReal;
}
SystemCalls& ActiveSystemCalls() {
  return g_active;
}

}  // namespace repair::platform

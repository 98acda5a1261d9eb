/*
 * Serves the standard I/O layer's system calls from memory. The constructor publishes its object
 * through g_fake and installs kFake as the active table; a read or write then finds its
 * descriptor, passes the scripted faults and, if none fires, moves bytes. g_fake and the table are
 * shared by the whole process, so a second fake would displace the first.
 */
#include "support/fault_injection.h"

#include <algorithm>
#include <cstring>

#include "platform/system_calls.h"

namespace repair::platform {
namespace {

FakePlatform* g_fake = nullptr;

FakeDescriptor* Find(int fd) {
  if (g_fake == nullptr || fd < 0 || fd > 2) return nullptr;
  FakeDescriptor& descriptor = g_fake->Descriptor(fd);
  return descriptor.open ? &descriptor : nullptr;
}

ssize_t Failure(FakeDescriptor* descriptor, int error) {
  if (descriptor != nullptr) ++descriptor->failed_calls;
  errno = error;
  return -1;
}

// Counts the call and gives the errno it is to fail with, or 0.
int ScriptedError(FakeDescriptor& descriptor) {
  // Counting first makes the numbers 1-based, so 0 in interrupt_at or would_block_at stands for no
  // call. Failed calls use up a number too: with interrupt_at 2, the retry after EINTR is call 3.
  const std::uint32_t call = ++descriptor.calls;
  const FakeCallFault& fault = descriptor.fault;
  if (fault.at_call != 0 && (call == fault.at_call || (fault.persistent && call > fault.at_call))) {
    return fault.error;
  }
  if (call == descriptor.interrupt_at) return EINTR;
  if (call == descriptor.would_block_at) return EAGAIN;
  return 0;
}

std::size_t Chunk(const FakeDescriptor& descriptor, std::size_t count) {
  return descriptor.max_chunk == 0 ? count : std::min<std::size_t>(count, descriptor.max_chunk);
}

ssize_t FakeRead(int fd, void* buffer, std::size_t count) {
  FakeDescriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return Failure(nullptr, EBADF);
  if (const int error = ScriptedError(*descriptor); error != 0) return Failure(descriptor, error);
  // input_position must not pass input.size(), or this unsigned difference wraps; a test that puts
  // in shorter input has to reset the position.
  const std::size_t left = descriptor->input.size() - descriptor->input_position;
  const std::size_t n = std::min(Chunk(*descriptor, count), left);
  std::memcpy(buffer, descriptor->input.data() + descriptor->input_position, n);
  descriptor->input_position += n;
  if (n == 0) ++descriptor->end_reads;
  return static_cast<ssize_t>(n);
}

ssize_t FakeWrite(int fd, const void* data, std::size_t count) {
  FakeDescriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return Failure(nullptr, EBADF);
  if (const int error = ScriptedError(*descriptor); error != 0) return Failure(descriptor, error);
  std::size_t n = Chunk(*descriptor, count);
  // The inner minimum keeps the difference at 0 when capacity is lowered below what is already
  // written. With capacity 10 and 8 bytes written, a write of 5 moves 2 and the next one fails.
  const std::size_t room =
      descriptor->capacity - std::min(descriptor->capacity, descriptor->output.size());
  if (room == 0 && n > 0) return Failure(descriptor, descriptor->capacity_error);
  n = std::min(n, room);
  const char* bytes = static_cast<const char*>(data);
  descriptor->output.append(bytes, n);
  descriptor->writes.emplace_back(bytes, n);
  return static_cast<ssize_t>(n);
}

int FakeFstat(int fd, struct stat* info) {
  FakeDescriptor* descriptor = Find(fd);
  if (descriptor == nullptr) return static_cast<int>(Failure(nullptr, EBADF));
  // Passing null keeps this failure out of failed_calls, just as fstat does not advance calls.
  if (descriptor->fstat_error != 0)
    return static_cast<int>(Failure(nullptr, descriptor->fstat_error));
  *info = {};
  info->st_mode = descriptor->kind | 0600;
  return 0;
}

int FakeGetDescriptorFlags(int fd) {
  if (Find(fd) == nullptr) return static_cast<int>(Failure(nullptr, EBADF));
  return 0;
}

// Every fake descriptor is always ready: the wait only counts.
int FakePoll(pollfd* entries, nfds_t count, int) {
  for (nfds_t i = 0; i < count; ++i) {
    FakeDescriptor* descriptor = Find(entries[i].fd);
    if (descriptor != nullptr) ++descriptor->polls;
    entries[i].revents = static_cast<short>(entries[i].events & (POLLIN | POLLOUT));
  }
  return static_cast<int>(count);
}

constexpr SystemCalls kFake{&FakeRead, &FakeWrite, &FakeFstat, &FakeGetDescriptorFlags, &FakePoll};

}  // namespace

FakePlatform::FakePlatform() {
  g_fake = this;
  ActiveSystemCalls() = kFake;
}

FakePlatform::~FakePlatform() {
  ActiveSystemCalls() = RealSystemCalls();
  g_fake = nullptr;
}

// Assigns the slots in place, so references from Descriptor() stay valid and the fake stays
// installed.
void FakePlatform::Clear() {
  for (FakeDescriptor& descriptor : descriptors_) descriptor = FakeDescriptor{};
}

}  // namespace repair::platform

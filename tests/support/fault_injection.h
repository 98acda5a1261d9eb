// A fake platform under descriptors 0, 1 and 2, for tests and fuzzing: what
// standard input holds, what kind each descriptor is, what every write carried,
// and faults at chosen calls (a failure with an errno, once or from then on;
// EINTR; EAGAIN with the poll wait faked; reads and writes cut to a few bytes).
// Creating a FakePlatform puts it under the standard I/O layer; destroying it
// brings the real calls back. One at a time, on one thread.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace repair::platform {

struct FakeCallFault {
  std::uint32_t at_call = 0;  // 1-based number of the call of this descriptor; 0: never
  int error = 0;              // the errno the call fails with
  bool persistent = false;    // every call from at_call on fails, not only that one
};

struct FakeDescriptor {
  bool open = true;       // a closed descriptor answers EBADF to everything
  mode_t kind = S_IFCHR;  // the file type that fstat reports
  int fstat_error = 0;    // when not 0, fstat fails with it

  std::string input;  // what reads deliver, then end of file
  std::size_t input_position = 0;

  std::string output;               // the bytes of every write that succeeded, in order
  std::vector<std::string> writes;  // the bytes of each successful write call
  // Writes past this many bytes of output fail with capacity_error (a full
  // disk, a reader that went away), the call that crosses it moving what fits.
  std::size_t capacity = std::numeric_limits<std::size_t>::max();
  int capacity_error = ENOSPC;

  std::uint32_t max_chunk = 0;  // most bytes one read or write moves; 0: no limit
  FakeCallFault fault;
  std::uint32_t interrupt_at = 0;    // this call fails once with EINTR
  std::uint32_t would_block_at = 0;  // this call fails once with EAGAIN

  std::uint32_t calls = 0;  // read and write calls made, failed ones included
  std::uint32_t failed_calls = 0;
  std::uint32_t polls = 0;      // faked waits for readiness
  std::uint32_t end_reads = 0;  // reads that delivered zero bytes
};

class FakePlatform {
 public:
  FakePlatform();
  ~FakePlatform();
  FakePlatform(const FakePlatform&) = delete;
  FakePlatform& operator=(const FakePlatform&) = delete;

  FakeDescriptor& Stdin() { return descriptors_[0]; }
  FakeDescriptor& Stdout() { return descriptors_[1]; }
  FakeDescriptor& Stderr() { return descriptors_[2]; }
  FakeDescriptor& Descriptor(int fd) { return descriptors_[fd]; }

  // Back to the state of a new fake: input, output, counts and faults cleared.
  void Clear();

 private:
  FakeDescriptor descriptors_[3];
};

}  // namespace repair::platform

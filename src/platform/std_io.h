// Standard handles and byte I/O as the old platform offered them, on POSIX
// descriptors. Error numbers are the old platform's (see error_numbers.h).
#pragma once

#include <cstdint>

namespace repair::platform {

using Handle = std::intptr_t;
inline constexpr Handle kInvalidHandle = -1;

// Selectors of the standard handles.
inline constexpr int kStdInput = -10;
inline constexpr int kStdOutput = -11;
inline constexpr int kStdError = -12;

// Descriptor 0, 1 or 2, or kInvalidHandle when that descriptor is not open.
Handle StdHandle(int selector);

enum class FileKind : std::uint32_t { kUnknown = 0, kDisk = 1, kChar = 2, kPipe = 3 };
// kUnknown when the kind cannot be named (fstat fails).
FileKind FileKindOf(Handle handle);

// One read of at most `capacity` bytes; EINTR is retried, EAGAIN waits for input.
// Returns false on failure, with the error number in LastError().
bool ReadBytes(Handle handle, void* buffer, std::uint32_t capacity, std::uint32_t* received);
// Writes all `count` bytes: a short write is followed by the rest; one that
// takes nothing fails (29). On failure `written` holds what went out before
// it. A fault signal that arrives meanwhile waits until it returns.
bool WriteBytes(Handle handle, const void* data, std::uint32_t count, std::uint32_t* written);

// The error number of the last failed call of this layer, in the old platform's numbering.
std::uint32_t LastError();

// Nothing to release for a standard descriptor: 0, 1 and 2 are never closed.
void CloseStdHandle(Handle handle);

}  // namespace repair::platform

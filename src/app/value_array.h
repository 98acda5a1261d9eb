// The value array: N + 2 cells of doubles (held as bit patterns), zero-filled,
// with a guard cell at each end. Created once with its final length and kept
// until the process ends.
#pragma once

#include <cstdint>

namespace repair::app {

struct ValueArray {
  std::uint64_t* cells = nullptr;  // null for the empty array
  std::int32_t length = 0;
};

// The length N + 2 in 32-bit arithmetic with wrap-around.
constexpr std::int32_t ValueArrayLength(std::int32_t count) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(count) + 2U);
}

enum class LengthOutcome { kRangeError, kEmpty, kAllocate, kOutOfMemory };

// What creating an array of this length does, from its 32-bit byte counts alone.
LengthOutcome ClassifyLength(std::int32_t length);

// Bytes requested for a length that ClassifyLength lets through: an 8-byte
// header (reference count, length) and the cells.
constexpr std::uint32_t StorageBytes(std::int32_t length) {
  return 8U * static_cast<std::uint32_t>(length) + 8U;
}

// Creates the array for a count. An invalid length raises ERangeError; storage
// that cannot be had raises EOutOfMemory. Both are charged to this function.
[[gnu::noinline]] ValueArray CreateValueArray(std::int32_t count);

// What the end of the process does to the array's storage. A run of the
// driver inside a process that goes on (a test's) releases it here.
void ReleaseValueArray();

}  // namespace repair::app

#include "app/value_array.h"

#include <cstdlib>
#include <cstring>

#include "runtime/run_error.h"

namespace repair::app {
namespace {

// The largest request that the storage allocator accepts.
constexpr std::uint32_t kLargestRequest = 2147483640U;

// The one array's storage, which only the process's end releases.
void* g_storage = nullptr;

}  // namespace

LengthOutcome ClassifyLength(std::int32_t length) {
  if (length < 0) return LengthOutcome::kRangeError;
  if (length == 0) return LengthOutcome::kEmpty;
  // 8 * length must fit a signed 32-bit byte count: length below 2^28.
  if (length >= (1 << 28)) return LengthOutcome::kRangeError;
  // The header is added after that test, so 2^28 - 1 cells ask for 2^31 bytes.
  if (StorageBytes(length) > kLargestRequest) return LengthOutcome::kOutOfMemory;
  return LengthOutcome::kAllocate;
}

ValueArray CreateValueArray(std::int32_t count) {
  const std::int32_t length = ValueArrayLength(count);
  const LengthOutcome outcome = ClassifyLength(length);
  if (outcome == LengthOutcome::kEmpty) return ValueArray{};
  if (outcome == LengthOutcome::kRangeError) {
    runtime::RaiseRunError(runtime::RunErrorKind::kRangeError, runtime::CurrentCodeAddress());
  }
  void* block = nullptr;
  if (outcome == LengthOutcome::kAllocate) {
    // calloc hands out large blocks as fresh zero pages, so cells that are
    // never written cost no memory.
    block = std::calloc(StorageBytes(length), 1);
  }
  if (block == nullptr) {
    runtime::RaiseRunError(runtime::RunErrorKind::kOutOfMemory, runtime::CurrentCodeAddress());
  }
  g_storage = block;
  const std::int32_t header[2] = {1, length};  // reference count, length
  std::memcpy(block, header, sizeof header);
  return ValueArray{static_cast<std::uint64_t*>(block) + 1, length};
}

void ReleaseValueArray() {
  std::free(g_storage);
  g_storage = nullptr;
}

}  // namespace repair::app

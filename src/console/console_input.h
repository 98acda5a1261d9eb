// The standard input as a buffered byte channel, opened on first use, and the
// reading operations the driver calls on it. No operation raises for an I/O
// failure: codes go to PendingIoError. ReadReal alone may fault (overflow).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "console/scan_real.h"
#include "platform/std_io.h"
#include "x87/extended.h"
#include "x87/fpu_state.h"

namespace repair::console {

inline constexpr std::uint32_t kInputBufferSize = 128;
// Bytes behind the buffer that no read fills: the scan of a number at any
// unread byte loads up to this far past the bytes read, without a bounds
// check of its own (scan_real.h). What they hold is never taken as input.
inline constexpr std::uint32_t kInputSlack = kScanReachPastLimit;
// Bytes in front of the buffer that no read fills, for the loads of a token
// at its first byte: it has only the input's bytes in front of it.
inline constexpr std::uint32_t kInputFrontRoom = kScanReachBeforeStart;
inline constexpr int kEndOfInput = -1;  // NextInputChar's signal, distinct from every byte
inline constexpr std::uint8_t kEndOfFileByte = 0x1A;  // Ctrl+Z: never delivered, never consumed

inline constexpr std::uint32_t kIntegerTokenCap = 32;
inline constexpr std::uint32_t kRealTokenCap = 64;
// A real token that runs on past the bytes read is moved to the buffer's
// front, and the next read lands behind it: room for a token below the cap.
inline constexpr std::uint32_t kCarryRoom = kRealTokenCap - 1;

// Where words are loaded by their aligned words, the buffer starts on a
// word's boundary, so that a token carried to its front is stored by
// aligned words (console_input.cpp).
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
inline constexpr std::uint32_t kInputBufferAlign = sizeof(std::uint64_t);
#else
inline constexpr std::uint32_t kInputBufferAlign = 1;
#endif
// The front room, a byte at least (an array has one), up to the buffer's alignment.
inline constexpr std::uint32_t kInputFrontRoomSize =
    (std::max(kInputFrontRoom, 1U) + kInputBufferAlign - 1) / kInputBufferAlign * kInputBufferAlign;

struct ConsoleInput {
  bool open = false;
  platform::Handle handle = platform::kInvalidHandle;
  std::uint32_t position = 0;  // unread bytes: [position, end); none while closed
  std::uint32_t end = 0;
  alignas(kInputBufferAlign) std::uint8_t front_room[kInputFrontRoomSize] = {};
  alignas(kInputBufferAlign) std::uint8_t buffer[kCarryRoom + kInputBufferSize + kInputSlack] = {};
};
// Bytes line up without padding: the room lies right in front of the buffer.
static_assert(offsetof(ConsoleInput, buffer) ==
              offsetof(ConsoleInput, front_room) + sizeof ConsoleInput::front_room);

// The process's channel on standard input.
ConsoleInput& StdInput();

// Start-up marks it closed; termination closes it (releases nothing, stores no code).
void MarkInputClosed(ConsoleInput& input);
void CloseInput(ConsoleInput& input);

// Binds the channel to the standard input handle; false when there is none.
bool OpenConsoleInput(ConsoleInput& input);
// One platform read of at most kInputBufferSize bytes into the emptied buffer:
// 0, or the platform's error number (a broken pipe counts as zero bytes).
std::uint32_t RefillInput(ConsoleInput& input);

// A byte 0x00-0xFF, or kEndOfInput.
int NextInputChar(ConsoleInput& input);
// Skips bytes 0x00-0x20; true when the end of input was met.
bool SkipBlanks(ConsoleInput& input);
// Collects up to `cap` bytes above 0x20 into `text` (cap + 1 bytes, closed by a
// zero byte) and gives their number. The delimiter stays unread.
std::uint32_t ReadToken(ConsoleInput& input, std::uint8_t* text, std::uint32_t cap);

std::int32_t ReadInteger(ConsoleInput& input);
x87::Extended ReadReal(ConsoleInput& input);
// ReadReal, and the store of its value into a double where that store can
// take a shortcut: true with the double's bits, or false with the value for
// the caller's own store, which is where a store that faults must fault.
bool ReadRealStored(ConsoleInput& input, x87::FpuState& fpu, std::uint64_t& bits,
                    x87::Extended& value);
// Discards up to and including the next LF, or up to the end of input.
void SkipLine(ConsoleInput& input);

}  // namespace repair::console

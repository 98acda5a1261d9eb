// The standard output as a buffered byte channel, opened on first write. On a
// character device the buffer is pushed at the end of every write statement;
// otherwise only when it fills, on FlushOutput and on CloseOutput. No operation
// raises: codes go to PendingIoError. Nothing here allocates.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/format_fixed.h"
#include "x87/extended.h"
#include "platform/std_io.h"

namespace repair::console {

inline constexpr std::uint32_t kOutputBufferSize = 128;
// Bytes behind the buffer that are never written out: a number's text is
// formatted straight behind `fill`, scratch bytes included, even when the
// buffer has less room left (fill is at most the buffer's size).
inline constexpr std::uint32_t kOutputSlack = kInPlaceFixedRoom;

struct ConsoleOutput {
  bool open = false;
  bool char_device = false;
  platform::Handle handle = platform::kInvalidHandle;
  std::uint32_t fill = 0;
  std::uint8_t buffer[kOutputBufferSize + kOutputSlack] = {};
};

// The process's channel on standard output.
ConsoleOutput& StdOutput();

void MarkOutputClosed(ConsoleOutput& output);

// Binds the channel to standard output. On failure it stays closed and the
// caller records 105; the next write tries again.
bool OpenConsoleOutput(ConsoleOutput& output);

// The parts of AppendOutput, WriteChar and EndWrite that may push: out of
// line, so that the per-value calls stay a compare and a copy.
void AppendOutputPushing(ConsoleOutput& output, const std::uint8_t* bytes, std::uint32_t count);
void WriteCharPushing(ConsoleOutput& output, std::uint8_t byte);
void PushAtStatementEnd(ConsoleOutput& output);

// Appends `count` bytes; a buffer that they fill exactly is pushed at once. A
// failed push records its code and drops the rest of these bytes.
inline void AppendOutput(ConsoleOutput& output, const std::uint8_t* bytes, std::uint32_t count) {
  if (count < kOutputBufferSize - output.fill) {
    std::memcpy(output.buffer + output.fill, bytes, count);
    output.fill += count;
    return;
  }
  AppendOutputPushing(output, bytes, count);
}

// The write operations open a closed channel first (105 when that fails).
void WriteText(ConsoleOutput& output, std::string_view text, std::int32_t width = 0);
// A buffer that this byte fills is pushed only when the next byte comes.
inline void WriteChar(ConsoleOutput& output, std::uint8_t byte) {
  if (output.open && output.fill < kOutputBufferSize) {
    output.buffer[output.fill++] = byte;
    return;
  }
  WriteCharPushing(output, byte);
}
// Above width 255 the extra blanks come first, so the text stays right-aligned.
void WriteFixed(ConsoleOutput& output, x87::Extended value, std::int32_t width,
                std::int32_t decimals);
// CR LF, then what EndWrite does.
void WriteLineEnd(ConsoleOutput& output);
// Ends a write statement: a push on a character device, nothing otherwise.
inline void EndWrite(ConsoleOutput& output) {
  if (output.open && output.char_device) PushAtStatementEnd(output);
}

// Hands the buffered bytes to the handle in one write and empties the buffer
// whatever happens; 0 or the platform's error number.
std::uint32_t PushOutput(ConsoleOutput& output);
// PushOutput whatever the device; nothing on a closed channel.
void FlushOutput(ConsoleOutput& output);
// Writes out what is buffered. The handle is not closed; the channel stays open.
void CloseOutput(ConsoleOutput& output);

}  // namespace repair::console

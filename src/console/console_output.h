// The standard output as a buffered byte channel, opened on first write. On a
// character device the buffer is pushed at the end of every write statement;
// otherwise only when it fills, on FlushOutput and on CloseOutput. No operation
// raises: codes go to PendingIoError. Nothing here allocates.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/direct_rounding.h"
#include "console/format_fixed.h"
#include "platform/std_io.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console {

inline constexpr std::uint32_t kOutputBufferSize = 128;
// Bytes behind the buffer that are never written out: a number's text is
// formatted straight behind `fill`, scratch bytes included, even when the
// buffer has less room left (fill is at most the buffer's size).
inline constexpr std::uint32_t kOutputSlack = kInPlaceFixedRoom;
// The byte after such a text goes straight behind it, within the same room.
static_assert(kMaxFastBody + 1 <= kOutputSlack);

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
// The end of WriteFixedStatementInPlace for a text that reaches the buffer's
// end: text and byte lie from the fill to text_end and one past it.
void EndStatementPastTheBuffer(ConsoleOutput& output, std::uint32_t text_end, std::uint8_t byte);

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

// Whether WriteFixedStatementInPlace may be called: the channel open, and
// the direct rounding allowed on the unit. Statements, in place or not, never
// change either back, so that a caller may keep the answer until a statement
// is not written in place.
inline bool InPlaceStatementsAllowed(const ConsoleOutput& output, const x87::FpuState& fpu) {
  return output.open && DirectRoundingAllowed(fpu);
}

// What WriteFixedStatementInPlace did: not taken, with nothing written;
// the statement's bytes buffered and nothing pushed, so that no code can have
// been recorded; or written with a push.
enum class InPlaceStatement { kNotTaken, kBuffered, kPushed };

// The statement WriteFixed(the double widened, width, decimals),
// WriteChar(byte), EndWrite, for a normal double whose text is formatted in
// place, where InPlaceStatementsAllowed holds (for the running thread's
// unit): text and byte go straight behind the fill, with one compare for
// both. Not taken, with nothing written and the unit untouched, for every
// other value, which the caller writes with the three operations. Inline,
// as the driver makes one such statement per value.
inline InPlaceStatement WriteFixedStatementInPlace(ConsoleOutput& output, std::uint64_t double_bits,
                                                   std::int32_t width, std::int32_t decimals,
                                                   std::uint8_t byte) {
  // The magnitude widened from the double without its sign bit, so that
  // no sign is packed in only to be masked off again.
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  x87::Extended magnitude;
  if (!x87::FpuFromNormalDouble(double_bits & ~kSignBit, magnitude))
    return InPlaceStatement::kNotTaken;
  // Read before the text is stored: its char stores could alias the fields.
  // The device flag is read after them, when it is needed: a register fewer
  // while the text is made.
  std::uint8_t* const buffer = output.buffer;
  const std::uint32_t fill = output.fill;
  char* const at = reinterpret_cast<char*>(buffer + fill);
  char* end = at;
  if (!FormatFixedInPlace((double_bits & kSignBit) != 0, magnitude, width, decimals, at, end)) {
    return InPlaceStatement::kNotTaken;
  }
  *end = static_cast<char>(byte);
  // The text ends within the slack, so the difference fits.
  const auto text_end = static_cast<std::uint32_t>(end - reinterpret_cast<char*>(buffer));
  if (text_end < kOutputBufferSize) [[likely]] {
    // The byte fills the buffer at most, which WriteChar leaves unpushed.
    output.fill = text_end + 1;
    if (!output.char_device) return InPlaceStatement::kBuffered;
    PushAtStatementEnd(output);
    return InPlaceStatement::kPushed;
  }
  EndStatementPastTheBuffer(output, text_end, byte);
  return InPlaceStatement::kPushed;
}

// Hands the buffered bytes to the handle in one write and empties the buffer
// whatever happens; 0 or the platform's error number.
std::uint32_t PushOutput(ConsoleOutput& output);
// PushOutput whatever the device; nothing on a closed channel.
void FlushOutput(ConsoleOutput& output);
// Writes out what is buffered. The handle is not closed; the channel stays open.
void CloseOutput(ConsoleOutput& output);

}  // namespace repair::console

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
// Room behind the buffer that is never written out, where a writer may place
// bytes at the fill before they are committed, even when the buffer has less
// room left (fill is at most the buffer's size).
inline constexpr std::uint32_t kOutputSlack = 32;
// A value's text formatted in place, scratch bytes included, and the byte
// placed behind the text.
static_assert(kInPlaceFixedRoom <= kOutputSlack && kMaxFastBody + 1 <= kOutputSlack);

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

// The push rule, whoever writes: bytes placed at the fill join the buffer by
// CommitOutputTo, and when they reach its end it is pushed at once and the
// bytes past the end move to the front; a failed push records its code and
// drops those. A single byte is the one exception (WriteChar): a buffer it
// fills waits for the next byte, which pushes it first (PushFullBuffer).

// Out of line: committed bytes that reach the buffer's end, `end`.
bool CommitPastTheEnd(ConsoleOutput& output, std::uint32_t end);
// The bytes placed from the fill up to `end` (an offset in the buffer, at
// most the buffer and its slack) join the buffer; false when the push they
// made failed.
inline bool CommitOutputTo(ConsoleOutput& output, std::uint32_t end) {
  if (end < kOutputBufferSize) [[likely]] {
    output.fill = end;
    return true;
  }
  return CommitPastTheEnd(output, end);
}
// A buffer left full by a byte is pushed before more bytes are placed; false
// when that push failed (its code recorded).
bool PushFullBuffer(ConsoleOutput& output);

// Appends `count` bytes in pieces of the room left, so that each piece that
// fills the buffer pushes it. A failed push drops the rest of these bytes.
inline void AppendOutput(ConsoleOutput& output, const std::uint8_t* bytes, std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t room = kOutputBufferSize - output.fill;
    const std::uint32_t piece = count < room ? count : room;
    std::memcpy(output.buffer + output.fill, bytes, piece);
    if (!CommitOutputTo(output, output.fill + piece)) return;
    bytes += piece;
    count -= piece;
  }
}

// The parts of WriteChar and EndWrite that open or push: out of line, so
// that the per-value calls stay a compare and a store.
void WriteCharPushing(ConsoleOutput& output, std::uint8_t byte);
void PushAtStatementEnd(ConsoleOutput& output);

// The write operations open a closed channel first (105 when that fails).
void WriteText(ConsoleOutput& output, std::string_view text, std::int32_t width = 0);
// A buffer that this byte fills is pushed only when the next byte comes.
inline void WriteChar(ConsoleOutput& output, std::uint8_t byte) {
  if (output.open && output.fill < kOutputBufferSize) [[likely]] {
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
  // The magnitude goes on as the double's bits without its sign bit, so
  // that no sign is packed in only to be masked off again.
  constexpr std::uint64_t kSignBit = std::uint64_t{1} << 63;
  // Read before the text is stored: its char stores could alias the fields.
  // The device flag is read after them, when it is needed: a register fewer
  // while the text is made.
  std::uint8_t* const buffer = output.buffer;
  const std::uint32_t fill = output.fill;
  char* const at = reinterpret_cast<char*>(buffer + fill);
  char* end = at;
  if (!FormatDoubleInPlace((double_bits & kSignBit) != 0, double_bits & ~kSignBit, width, decimals,
                           at, end)) {
    return InPlaceStatement::kNotTaken;
  }
  // The text committed as CommitOutputTo commits it, then the byte as
  // WriteChar writes it. A text that ends before the buffer's end leaves
  // room for the byte placed behind it, which fills the buffer at most and
  // so is not pushed: one compare for both.
  *end = static_cast<char>(byte);
  // The text ends within the slack, so the difference fits.
  const auto text_end = static_cast<std::uint32_t>(end - reinterpret_cast<char*>(buffer));
  if (text_end < kOutputBufferSize) [[likely]] {
    output.fill = text_end + 1;
    if (!output.char_device) return InPlaceStatement::kBuffered;
    PushAtStatementEnd(output);
    return InPlaceStatement::kPushed;
  }
  // The byte goes behind the text's rest, or after a failed push (which
  // dropped that rest) at the front: it is written all the same.
  CommitPastTheEnd(output, text_end);
  WriteChar(output, byte);
  EndWrite(output);
  return InPlaceStatement::kPushed;
}

// The driver's statement for each value, WriteFixed(the double widened,
// width, decimals), WriteChar(byte), EndWrite, and whether the check that
// closes it is due. Made for a run of such statements: whether they go in
// place is decided at its start, and only a statement written the general
// way can change that. Inline throughout, so that a fault of the general
// steps is charged to the caller's code.
class ValueStatements {
 public:
  ValueStatements(ConsoleOutput& output, x87::FpuState& fpu)
      : output_(output), fpu_(fpu), in_place_(InPlaceStatementsAllowed(output, fpu)) {}

  [[gnu::always_inline]] void Write(std::uint64_t double_bits, std::int32_t width,
                                    std::int32_t decimals, std::uint8_t byte) {
    if (in_place_) [[likely]] {
      last_ = WriteFixedStatementInPlace(output_, double_bits, width, decimals, byte);
      if (last_ != InPlaceStatement::kNotTaken) [[likely]]
        return;
    }
    last_ = InPlaceStatement::kNotTaken;
    WriteFixed(output_, x87::FpuFromDouble(fpu_, double_bits), width, decimals);
    WriteChar(output_, byte);
    EndWrite(output_);
    in_place_ = InPlaceStatementsAllowed(output_, fpu_);
  }

  // Only a push or an opening records a code, and a statement that only
  // buffered its bytes made neither: its check could not raise.
  [[gnu::always_inline]] bool CheckDue() const { return last_ != InPlaceStatement::kBuffered; }

 private:
  ConsoleOutput& output_;
  x87::FpuState& fpu_;
  bool in_place_;
  InPlaceStatement last_ = InPlaceStatement::kNotTaken;
};

// Hands the buffered bytes to the handle in one write and empties the buffer
// whatever happens; 0 or the platform's error number.
std::uint32_t PushOutput(ConsoleOutput& output);
// PushOutput whatever the device; nothing on a closed channel.
void FlushOutput(ConsoleOutput& output);
// Writes out what is buffered. The handle is not closed; the channel stays open.
void CloseOutput(ConsoleOutput& output);

}  // namespace repair::console

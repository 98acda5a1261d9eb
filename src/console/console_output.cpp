#include "console/console_output.h"

#include <algorithm>
#include <cstring>

#include "console/format_fixed.h"
#include "console/pending_io_error.h"

namespace repair::console {
namespace {

// Leading blanks are taken from here, at most 64 at a time.
constexpr std::uint32_t kBlankPiece = 64;
constexpr std::uint8_t kBlanks[kBlankPiece] = {
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
    ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};

constexpr std::uint8_t kLineEnd[2] = {0x0D, 0x0A};

void RecordFailure(std::uint32_t code) {
  PendingIoError() = static_cast<std::int32_t>(code);
}

// Opens a closed channel; false (with 105 recorded) when that fails.
bool EnsureOpen(ConsoleOutput& output) {
  if (output.open) return true;
  if (OpenConsoleOutput(output)) return true;
  PendingIoError() = kIoOutputNotOpen;
  return false;
}

// After each full piece a pending code (this statement's or an earlier one's)
// stops the blanks; the text that follows is written in any case.
void AppendBlanks(ConsoleOutput& output, std::int64_t count) {
  while (count > 0) {
    const std::uint32_t piece =
        static_cast<std::uint32_t>(std::min<std::int64_t>(count, kBlankPiece));
    AppendOutput(output, kBlanks, piece);
    count -= piece;
    if (piece == kBlankPiece && PendingIoError() != 0) return;
  }
}

}  // namespace

ConsoleOutput& StdOutput() {
  static ConsoleOutput output;
  return output;
}

void MarkOutputClosed(ConsoleOutput& output) {
  output.open = false;
  output.fill = 0;
}

bool OpenConsoleOutput(ConsoleOutput& output) {
  output.fill = 0;
  const platform::Handle handle = platform::StdHandle(platform::kStdOutput);
  if (handle == platform::kInvalidHandle) return false;
  const platform::FileKind kind = platform::FileKindOf(handle);
  if (kind == platform::FileKind::kUnknown) {
    platform::CloseStdHandle(handle);
    return false;
  }
  output.handle = handle;
  output.char_device = kind == platform::FileKind::kChar;
  output.open = true;
  return true;
}

void AppendOutputPushing(ConsoleOutput& output, const std::uint8_t* bytes, std::uint32_t count) {
  while (count > 0) {
    const std::uint32_t free = kOutputBufferSize - output.fill;
    if (count < free) {
      std::memcpy(output.buffer + output.fill, bytes, count);
      output.fill += count;
      return;
    }
    std::memcpy(output.buffer + output.fill, bytes, free);
    output.fill = kOutputBufferSize;
    if (const std::uint32_t code = PushOutput(output); code != 0) {
      RecordFailure(code);
      return;
    }
    bytes += free;
    count -= free;
  }
}

std::uint32_t PushOutput(ConsoleOutput& output) {
  const std::uint32_t count = output.fill;
  if (count == 0) return 0;
  // The bytes leave the buffer whatever the write's outcome, and they leave
  // it before they go: a report that a signal starts meanwhile (the write
  // holds it until the bytes are handed over) must not send them again.
  output.fill = 0;
  std::uint32_t written = 0;
  return platform::WriteBytes(output.handle, output.buffer, count, &written)
             ? 0
             : platform::LastError();
}

void WriteText(ConsoleOutput& output, std::string_view text, std::int32_t width) {
  if (!EnsureOpen(output)) return;
  AppendBlanks(output, std::int64_t{width} - static_cast<std::int64_t>(text.size()));
  // The driver's texts are short; a longer view is cut, never read past its end.
  const std::uint32_t length =
      static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), std::uint32_t{0xFFFFFFFF}));
  AppendOutput(output, reinterpret_cast<const std::uint8_t*>(text.data()), length);
}

// Never inlined, also across files, as PushAtStatementEnd.
[[gnu::noinline]] void WriteCharPushing(ConsoleOutput& output, std::uint8_t byte) {
  if (!EnsureOpen(output)) return;
  if (output.fill == kOutputBufferSize) {
    if (const std::uint32_t code = PushOutput(output); code != 0) {
      RecordFailure(code);
      return;
    }
  }
  output.buffer[output.fill++] = byte;
}

void WriteFixed(ConsoleOutput& output, x87::Extended value, std::int32_t width,
                std::int32_t decimals) {
  if (!EnsureOpen(output)) return;
  if (width > kMaxFixedWidth) AppendBlanks(output, std::int64_t{width} - kMaxFixedWidth);
  FixedText text;
  const std::uint32_t length = FormatFixed(value, width, decimals, text);
  AppendOutput(output, reinterpret_cast<const std::uint8_t*>(text.data()), length);
}

void EndStatementPastTheBuffer(ConsoleOutput& output, std::uint32_t text_end, std::uint8_t byte) {
  // The text fills the buffer: pushed at once, as an append pushes it, and
  // the rest of the text moves to the front with the byte behind it. The
  // whole slack is copied: a fixed size, and it cannot overlap. A failed
  // push drops the rest of the text; the byte is written all the same.
  output.fill = kOutputBufferSize;
  if (const std::uint32_t code = PushOutput(output); code != 0) [[unlikely]] {
    RecordFailure(code);
    WriteChar(output, byte);
  } else {
    std::memcpy(output.buffer, output.buffer + kOutputBufferSize, kOutputSlack);
    output.fill = text_end - kOutputBufferSize + 1;
  }
  EndWrite(output);
}

void WriteLineEnd(ConsoleOutput& output) {
  if (!EnsureOpen(output)) return;
  AppendOutput(output, kLineEnd, sizeof kLineEnd);
  EndWrite(output);
}

// Never inlined, also across files: its call's set-up would otherwise be
// scheduled onto the per-value path of the caller.
[[gnu::noinline]] void PushAtStatementEnd(ConsoleOutput& output) {
  if (const std::uint32_t code = PushOutput(output); code != 0) RecordFailure(code);
}

void FlushOutput(ConsoleOutput& output) {
  if (!output.open) return;
  if (const std::uint32_t code = PushOutput(output); code != 0) RecordFailure(code);
}

void CloseOutput(ConsoleOutput& output) {
  if (!output.open) return;
  if (const std::uint32_t code = PushOutput(output); code != 0) RecordFailure(code);
}

}  // namespace repair::console

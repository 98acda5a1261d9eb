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

// PushOutput with its failure recorded; false when it failed.
bool PushRecorded(ConsoleOutput& output) {
  const std::uint32_t code = PushOutput(output);
  if (code != 0) [[unlikely]]
    PendingIoError() = static_cast<std::int32_t>(code);
  return code == 0;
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

bool CommitPastTheEnd(ConsoleOutput& output, std::uint32_t end) {
  output.fill = kOutputBufferSize;
  if (!PushRecorded(output)) return false;
  // The whole slack: a fixed size, and it cannot overlap.
  std::memcpy(output.buffer, output.buffer + kOutputBufferSize, kOutputSlack);
  output.fill = end - kOutputBufferSize;
  return true;
}

bool PushFullBuffer(ConsoleOutput& output) {
  return output.fill < kOutputBufferSize || PushRecorded(output);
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
  if (!EnsureOpen(output) || !PushFullBuffer(output)) return;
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

void WriteLineEnd(ConsoleOutput& output) {
  if (!EnsureOpen(output)) return;
  AppendOutput(output, kLineEnd, sizeof kLineEnd);
  EndWrite(output);
}

// Never inlined, also across files: its call's set-up would otherwise be
// scheduled onto the per-value path of the caller.
[[gnu::noinline]] void PushAtStatementEnd(ConsoleOutput& output) {
  FlushOutput(output);
}

void FlushOutput(ConsoleOutput& output) {
  if (output.open) PushRecorded(output);
}

void CloseOutput(ConsoleOutput& output) {
  FlushOutput(output);
}

}  // namespace repair::console

// The standard output as a buffered byte channel, opened on first write. On a
// character device the buffer is pushed at the end of every write statement;
// otherwise only when it fills, on FlushOutput and on CloseOutput. No operation
// raises: codes go to PendingIoError.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/extended.h"
#include "platform/std_io.h"

namespace repair::console {

inline constexpr std::uint32_t kOutputBufferSize = 128;

struct ConsoleOutput {
  bool open = false;
  bool char_device = false;
  platform::Handle handle = platform::kInvalidHandle;
  std::uint32_t fill = 0;
  std::uint8_t buffer[kOutputBufferSize] = {};
};

// The process's channel on standard output.
ConsoleOutput& StdOutput();

void MarkOutputClosed(ConsoleOutput& output);

void WriteText(ConsoleOutput& output, std::string_view text, std::int32_t width = 0);
void WriteChar(ConsoleOutput& output, std::uint8_t byte);
void WriteFixed(ConsoleOutput& output, platform::Extended value, std::int32_t width,
                std::int32_t decimals);
void WriteLineEnd(ConsoleOutput& output);
void EndWrite(ConsoleOutput& output);

// Hands the buffered bytes to the handle in one write; 0 or the platform's error number.
std::uint32_t PushOutput(ConsoleOutput& output);
void FlushOutput(ConsoleOutput& output);
void CloseOutput(ConsoleOutput& output);

}  // namespace repair::console

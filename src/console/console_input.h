// The standard input as a buffered byte channel, opened on first use, and the
// reading operations the driver calls on it. No operation raises for an I/O
// failure: codes go to PendingIoError.
#pragma once

#include <cstdint>

#include "platform/extended.h"
#include "platform/std_io.h"

namespace repair::console {

inline constexpr std::uint32_t kInputBufferSize = 128;
inline constexpr int kEndOfInput = -1;  // NextInputChar's signal, distinct from every byte

struct ConsoleInput {
  bool open = false;
  platform::Handle handle = platform::kInvalidHandle;
  std::uint32_t position = 0;
  std::uint32_t end = 0;
  std::uint8_t buffer[kInputBufferSize] = {};
};

// The process's channel on standard input.
ConsoleInput& StdInput();

// Start-up marks it closed; termination closes it (releases nothing).
void MarkInputClosed(ConsoleInput& input);
void CloseInput(ConsoleInput& input);

// A byte 0x00-0xFF, or kEndOfInput.
int NextInputChar(ConsoleInput& input);

std::int32_t ReadInteger(ConsoleInput& input);
platform::Extended ReadReal(ConsoleInput& input);
void SkipLine(ConsoleInput& input);

}  // namespace repair::console

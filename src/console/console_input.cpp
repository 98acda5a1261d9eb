#include "console/console_input.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "console/convert_real.h"
#include "console/parse_integer.h"
#include "console/pending_io_error.h"
#include "console/scan_real.h"
#include "platform/error_numbers.h"
#include "x87/bit_count.h"

namespace repair::console {
namespace {

constexpr int kLineFeed = 0x0A;
constexpr int kBlank = 0x20;  // this and every byte below it delimit tokens

// Only ever right after NextInputChar delivered a byte, which is still in the buffer.
void Unread(ConsoleInput& input) {
  --input.position;
}

// The top bit of every byte of the word (first byte lowest) that is 0x20 or
// below. Bytes 0x80 and up are excluded by ~word; a borrow starts only at a
// flagged byte, so the lowest flag is exact.
std::uint64_t DelimiterBytes(std::uint64_t word) {
  return (word - 0x2121212121212121ULL) & ~word & 0x8080808080808080ULL;
}

std::string_view AsText(const std::uint8_t* text, std::uint32_t length) {
  return {reinterpret_cast<const char*>(text), length};
}

}  // namespace

ConsoleInput& StdInput() {
  static ConsoleInput input;
  return input;
}

void MarkInputClosed(ConsoleInput& input) {
  input.open = false;
  input.position = 0;
  input.end = 0;
}

void CloseInput(ConsoleInput& input) {
  if (input.open) platform::CloseStdHandle(input.handle);
  MarkInputClosed(input);
}

bool OpenConsoleInput(ConsoleInput& input) {
  const platform::Handle handle = platform::StdHandle(platform::kStdInput);
  if (handle == platform::kInvalidHandle) return false;
  // The kind of handle is not examined; a handle that cannot be read fails in RefillInput.
  input.handle = handle;
  input.position = 0;
  input.end = 0;
  input.open = true;
  return true;
}

namespace {

// One platform read of at most kInputBufferSize bytes behind the buffer's
// first `kept` bytes: 0, or the platform's error number (a broken pipe
// counts as zero bytes). The buffer's bytes are then [0, end).
std::uint32_t RefillBehind(ConsoleInput& input, std::uint32_t kept) {
  input.position = 0;
  input.end = kept;
  std::uint32_t received = 0;
  if (!platform::ReadBytes(input.handle, input.buffer + kept, kInputBufferSize, &received)) {
    std::uint32_t error = platform::LastError();
    if (error == platform::kErrorBrokenPipe) return 0;  // the writer is gone: end of input
    // A failure must never read as success, even without a number to tell.
    if (error == 0) error = platform::kErrorIoDevice;
    return error;
  }
  input.end = kept + received;
  return 0;
}

// The final end of input after the buffer's bytes: a byte that stays in the
// buffer, so that no read follows.
void MarkEndOfInput(ConsoleInput& input) {
  input.buffer[input.end] = kEndOfFileByte;
  ++input.end;
}

}  // namespace

std::uint32_t RefillInput(ConsoleInput& input) {
  return RefillBehind(input, 0);
}

int NextInputChar(ConsoleInput& input) {
  if (!input.open && !OpenConsoleInput(input)) {
    PendingIoError() = kIoInputNotOpen;
    return kEndOfInput;
  }
  if (input.position >= input.end) {
    const std::uint32_t error = RefillInput(input);
    if (error != 0) {
      PendingIoError() = static_cast<std::int32_t>(error);
      return kEndOfInput;  // the buffer stays empty: the next call reads again
    }
    if (input.end == 0) {
      MarkEndOfInput(input);
      return kEndOfInput;
    }
  }
  const std::uint8_t byte = input.buffer[input.position];
  if (byte == kEndOfFileByte) return kEndOfInput;  // not consumed: met again by every call
  ++input.position;
  return byte;
}

bool SkipBlanks(ConsoleInput& input) {
  for (;;) {
    // Unread bytes are looked at in place (a closed channel has none);
    // NextInputChar only opens, refills and meets the end. 0x1A is below the
    // blank: it stops the scan unconsumed.
    {
      // The position in a local: the stores through `input` would otherwise
      // reload it for every byte.
      std::uint32_t position = input.position;
      const std::uint32_t end = input.end;
      // Most often one blank stands before the token.
      if (position + 1 < end && input.buffer[position] == ' ' &&
          input.buffer[position + 1] > kBlank) {
        input.position = position + 1;
        return false;
      }
      for (; position < end; ++position) {
        const std::uint8_t byte = input.buffer[position];
        // A token's first byte ends the skip most often: one compare.
        if (byte > kBlank) {
          input.position = position;
          return false;
        }
        if (byte == kEndOfFileByte) {
          input.position = position;
          return true;
        }
      }
      input.position = position;
    }
    const int c = NextInputChar(input);
    if (c == kEndOfInput) return true;
    if (c > kBlank) {
      Unread(input);
      return false;
    }
  }
}

std::uint32_t ReadToken(ConsoleInput& input, std::uint8_t* text, std::uint32_t cap) {
  std::uint32_t length = 0;
  while (length < cap) {
    if (input.open && input.position < input.end) {
      // In place, as NextInputChar would deliver them: a delimiter (0x1A
      // among them) stays unread.
      std::uint32_t position = input.position;
      const std::uint32_t stop = position + std::min(input.end - position, cap - length);
      // Eight bytes at a time while they lie within the bytes to look at.
      while (position + 8 <= stop) {
        std::memcpy(text + length, input.buffer + position, 8);
        const std::uint64_t word = digit_words::LoadWord(input.buffer + position);
        const std::uint64_t delimiters = DelimiterBytes(word);
        if (delimiters != 0) {
          const std::uint32_t n = x87::FirstFlaggedByte(delimiters);
          position += n;
          length += n;
          break;
        }
        position += 8;
        length += 8;
      }
      while (position < stop && input.buffer[position] > kBlank)
        text[length++] = input.buffer[position++];
      input.position = position;
      if (position < input.end) break;  // a delimiter, or the cap reached
      continue;
    }
    const int c = NextInputChar(input);
    if (c == kEndOfInput) break;
    if (c <= kBlank) {
      Unread(input);
      break;
    }
    text[length++] = static_cast<std::uint8_t>(c);
  }
  text[length] = 0;
  return length;
}

std::int32_t ReadInteger(ConsoleInput& input) {
  if (SkipBlanks(input)) return 0;
  std::uint8_t text[kIntegerTokenCap + 1];
  const std::uint32_t length = ReadToken(input, text, kIntegerTokenCap);
  const ParsedInteger parsed = ParseInteger(AsText(text, length));
  if (!parsed.valid) PendingIoError() = kIoInvalidNumber;
  return parsed.value;
}

namespace {

// The token at the read position (a byte above the blank), scanned where it
// lies. When it ends in the buffer it is consumed; otherwise it is left for
// ScanCarriedToken. `at_end`: no byte will follow the buffer's.
[[gnu::always_inline]] inline ScannedReal ScanInBuffer(ConsoleInput& input, bool at_end = false) {
  const std::uint32_t available = input.end - input.position;
  // A token stops at the cap too, whatever follows.
  const ScannedReal scan =
      ScanReal(input.buffer + input.position, std::min(available, kRealTokenCap),
               at_end || available >= kRealTokenCap);
  if (scan.form != RealForm::kUnfinished) [[likely]]
    input.position += scan.length;
  return scan;
}

// The token at the read position that runs on past the buffer's bytes,
// moved to the buffer's front with one read landing behind it (a failed
// one's code pending, as for any read): true when no byte will follow the
// buffer's. The token is then scanned there, and carried again while it
// runs on; it ends at the latest at the cap, at the end of input or at a
// failed read.
[[gnu::always_inline]] inline bool CarryToFront(ConsoleInput& input) {
  const std::uint32_t carried = input.end - input.position;
  // Word by word from the front: each word is loaded before the stores
  // reach it (the token lies behind its new place), and the bytes past the
  // token that the last word takes lie in the slack.
  static_assert(kInputSlack >= sizeof(std::uint64_t) - 1 + digit_words::kWordReach);
  for (std::uint32_t at = 0; at < carried; at += 8) {
    const std::uint8_t* const from = input.buffer + input.position + at;
    std::uint64_t word;
#ifdef REPAIR_WORDS_BY_ALIGNED_ACCESS
    // The token's words from their aligned words, stored at the aligned front.
    word = digit_words::HostWordsByAlignedLoads<1>(from)[0];
    std::memcpy(std::assume_aligned<kInputBufferAlign>(input.buffer + at), &word, sizeof word);
#else
    std::memcpy(&word, from, sizeof word);
    std::memcpy(input.buffer + at, &word, sizeof word);
#endif
  }
  const std::uint32_t error = RefillBehind(input, carried);
  if (error != 0) PendingIoError() = static_cast<std::int32_t>(error);
  const bool received = input.end != carried;
  if (error == 0 && !received) MarkEndOfInput(input);
  return error != 0;
}

// The token that runs on past the buffer's bytes, carried until it ends
// and scanned at the buffer's front.
[[gnu::always_inline]] inline ScannedReal ScanCarriedToken(ConsoleInput& input) {
  for (;;) {
    const ScannedReal scan = ScanInBuffer(input, CarryToFront(input));
    if (scan.form != RealForm::kUnfinished) return scan;
  }
}

// The value of a scanned token, and the invalid token's code.
x87::Extended ConvertToken(const ScannedReal& scan, const std::uint8_t* text) {
  if (scan.form == RealForm::kInvalid) PendingIoError() = kIoInvalidNumber;
  return ConvertReal(scan, text);
}

// The carried token at the buffer's front, scanned once more (and consumed
// again) and its value by the general steps; `at_end` as the carry that
// ended it gave it. Out of line, so that ReadCarriedStored keeps its scan
// in registers.
[[gnu::noinline]] x87::Extended CarriedTokenValue(ConsoleInput& input, bool at_end) {
  input.position = 0;
  const ScannedReal scan = ScanInBuffer(input, at_end);
  return ConvertToken(scan, input.buffer);
}

// A token that runs on past the buffer: carried, scanned, and its value
// stored as ReadRealStored does (true with the double's bits), or worked out
// for the caller's store. Out of line, as it is met once a refill.
[[gnu::noinline]] bool ReadCarriedStored(ConsoleInput& input, x87::FpuState& fpu,
                                         std::uint64_t& bits, x87::Extended& value) {
  for (;;) {
    const bool at_end = CarryToFront(input);
    const ScannedReal scan = ScanInBuffer(input, at_end);
    if (scan.form == RealForm::kNumber && StoreRealFast(scan, fpu, bits)) return true;
    if (scan.form != RealForm::kUnfinished) {
      value = CarriedTokenValue(input, at_end);
      return false;
    }
  }
}

// The token at the read position (a byte above the blank), consumed, and
// its value by the general steps. Out of line, so that the common path of
// ReadRealStored keeps its scan in registers: it hands a token on by where
// it starts, and the scan is done again.
[[gnu::noinline]] x87::Extended ReadTokenValue(ConsoleInput& input) {
  const std::uint8_t* const text = input.buffer + input.position;
  // The token is consumed before its value is worked out, which may fault.
  const ScannedReal scan = ScanInBuffer(input);
  if (scan.form != RealForm::kUnfinished) [[likely]]
    return ConvertToken(scan, text);
  const ScannedReal carried = ScanCarriedToken(input);
  return ConvertToken(carried, input.buffer);
}

}  // namespace

x87::Extended ReadReal(ConsoleInput& input) {
  if (SkipBlanks(input)) return x87::Extended{};  // +0
  return ReadTokenValue(input);
}

bool ReadRealStored(ConsoleInput& input, x87::FpuState& fpu, std::uint64_t& bits,
                    x87::Extended& value) {
  if (SkipBlanks(input)) {
    value = x87::Extended{};
    return false;
  }
  const std::uint32_t start = input.position;
  const ScannedReal scan = ScanInBuffer(input);
  if (scan.form == RealForm::kNumber && StoreRealFast(scan, fpu, bits)) [[likely]]
    return true;
  if (scan.form == RealForm::kUnfinished) return ReadCarriedStored(input, fpu, bits, value);
  // Anything else takes the token again by the general steps.
  input.position = start;
  value = ReadTokenValue(input);
  return false;
}

void SkipLine(ConsoleInput& input) {
  for (;;) {
    const int c = NextInputChar(input);
    if (c == kEndOfInput || c == kLineFeed) return;
  }
}

}  // namespace repair::console

// A small formatter for the report texts, safe in a signal handler: it fills a
// caller's buffer and calls nothing that allocates. Conversions:
//   %s  a text, unchanged (a null text is empty)
//   %p  an address in upper-case hex: 8 digits when it fits in 32 bits, else 16
//   %d  a signed decimal number
//   %x  upper-case hex digits without leading zeros
//   %%  a percent sign
// Arguments are taken in order; a conversion without an argument prints nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

namespace repair::runtime {

struct FormatArg {
  const char* text = nullptr;
  std::uint64_t number = 0;

  static FormatArg Text(const char* value) { return FormatArg{value, 0}; }
  static FormatArg Address(std::uintptr_t value) { return FormatArg{nullptr, value}; }
  static FormatArg Signed(std::int32_t value) {
    return FormatArg{nullptr, static_cast<std::uint64_t>(static_cast<std::int64_t>(value))};
  }
  static FormatArg Hex(std::uint32_t value) { return FormatArg{nullptr, value}; }
};

// Writes at most capacity - 1 characters and a terminating zero (nothing when
// capacity is 0); returns the count of characters written.
std::size_t FormatText(char* buffer, std::size_t capacity, const char* format,
                       std::initializer_list<FormatArg> args);

// Copies at most capacity - 1 characters and a terminating zero; returns the count.
std::size_t CopyText(char* buffer, std::size_t capacity, const char* text);

// The part of a path after its last '/'.
const char* FileNameOf(const char* path);

// The buffer a report takes a module's file name into: 260 characters at most.
inline constexpr std::size_t kModuleNameCapacity = 261;

}  // namespace repair::runtime

// Control word and status flags of the emulated unit, in the published x87 layout.
#pragma once

#include <cstdint>

namespace repair::x87 {

// Exception bits: the same positions serve as masks in the control word and as
// flags in the status word.
inline constexpr std::uint16_t kExInvalid = 0x01;
inline constexpr std::uint16_t kExDenormal = 0x02;
inline constexpr std::uint16_t kExZeroDivide = 0x04;
inline constexpr std::uint16_t kExOverflow = 0x08;
inline constexpr std::uint16_t kExUnderflow = 0x10;
inline constexpr std::uint16_t kExPrecision = 0x20;
inline constexpr std::uint16_t kExAll = 0x3F;

inline constexpr std::uint16_t kPrecisionControlMask = 0x0300;
inline constexpr std::uint16_t kPrecisionExtended = 0x0300;  // 64-bit significand
inline constexpr std::uint16_t kRoundingControlMask = 0x0C00;
inline constexpr std::uint16_t kRoundNearest = 0x0000;

// The word the unit holds after its own power-on reset (all exceptions masked).
inline constexpr std::uint16_t kPowerOnControlWord = 0x037F;

struct FpuState {
  std::uint16_t control = kPowerOnControlWord;
  std::uint16_t status = 0;  // sticky exception flags (bits 0-5)
};

// The state of the running thread: what the program's arithmetic uses.
// Inline, as every number operation reaches it; constant-initialized, so the
// access needs no initialization check.
inline FpuState& CurrentFpu() {
  thread_local constinit FpuState state;
  return state;
}

// The same state by a call, whose result a caller cannot work out again: it
// keeps the address in a register. Arm targets work out a thread-local
// address anew at every use of an inline access (two instructions on arm64);
// elsewhere that access costs nothing, and a register held across a loop
// costs more.
[[gnu::noinline]] FpuState& RunningFpuByCall();
inline FpuState& RunningFpu() {
#if defined(__aarch64__) || defined(__arm__)
  return RunningFpuByCall();
#else
  return CurrentFpu();
#endif
}

// Why the emulation cannot take a control word, or null when it can: it has
// only extended precision with round to nearest.
const char* UnsupportedControl(std::uint16_t control);

// Loads a control word. A word the emulation cannot take is refused, never
// silently ignored: false, and the state stays as it was; what a refusal
// means to the program is its host's to decide. Flags already raised do not
// fault when their masks are cleared.
bool LoadControlWord(FpuState& state, std::uint16_t control);

// Clears all flags and pending faults and loads the given control word;
// false, with the state as it was, for a word LoadControlWord refuses.
bool ResetFpu(FpuState& state, std::uint16_t control);

}  // namespace repair::x87

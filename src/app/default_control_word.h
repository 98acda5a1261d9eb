// The floating-point control word of the program: invalid, zero-divide and
// overflow unmasked; extended precision; round to nearest.
#pragma once

#include <cstdint>

namespace repair::app {

inline constexpr std::uint16_t kInitialControlWord = 0x1332;

// Process-wide; start-up may change its six mask bits, nothing changes it later.
extern std::uint16_t DefaultControlWord;

}  // namespace repair::app

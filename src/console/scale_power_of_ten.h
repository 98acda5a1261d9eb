// x times 10^e in extended arithmetic, through three tables of extended powers
// of ten (10^0..10^31, 10^32k for k = 1..15, 10^512k for k = 1..9), one rounded
// operation per table step, smallest factor first. Uses the running thread's unit.
#pragma once

#include <cstdint>

#include "platform/extended.h"

namespace repair::console {

platform::Extended ScaleByPowerOfTen(platform::Extended x, std::int32_t e);

}  // namespace repair::console

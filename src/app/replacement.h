// The replacement pass: every negative cell becomes the mean of its two
// neighbours as read, in place, in one forward pass.
#pragma once

#include <cstdint>

#include "platform/fpu_state.h"

namespace repair::app {

// `cells` holds count + 2 doubles (bit patterns): the guards 0 and count + 1
// and the values 1..count. Arithmetic runs on `state`; an unmasked fault of
// the sum or the store ends the pass there.
void ReplaceNegatives(platform::FpuState& state, std::uint64_t* cells, std::int32_t count);

}  // namespace repair::app

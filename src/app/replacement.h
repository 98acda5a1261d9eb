// The replacement pass: every negative cell becomes the mean of its two
// neighbours as read, in place, in one forward pass.
#pragma once

#include <cstdint>

#include "x87/fpu_state.h"

namespace repair::app {

// `cells` holds count + 2 doubles (bit patterns): the guards 0 and count + 1,
// both +0, and the values 1..count. Arithmetic runs on `state`; an unmasked
// fault of the sum or the store ends the pass there. Kept out of line, as a
// unit of its own: such a fault is charged to code inside it.
[[gnu::noinline]] void ReplaceNegatives(x87::FpuState& state, std::uint64_t* cells,
                                        std::int32_t count);

}  // namespace repair::app

// x times 10^e in extended arithmetic, through three tables of extended powers
// of ten (10^0..10^31, 10^32k for k = 1..15, 10^512k for k = 1..9), one rounded
// operation per table step, smallest factor first. Uses the running thread's unit.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/scale_power_of_ten_tables.h"
#include "x87/charged_address.h"
#include "x87/extended.h"
#include "x87/fpu_fast.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"

namespace repair::console {

// Reciprocals of the small table's significands: a division by one of them,
// the common case when reading and printing, becomes two multiplications.
inline constexpr std::array<std::uint64_t, kSmallPowerCount> kSmallReciprocals = [] {
  std::array<std::uint64_t, kSmallPowerCount> reciprocals{};
  for (std::size_t k = 0; k < reciprocals.size(); ++k)
    reciprocals[k] = x87::InvariantReciprocal(kSmallPowersOfTen[k].significand);
  return reciprocals;
}();

// Every e that ScaleByPowerOfTen does not take inline: the only steps of a
// conversion that can fault (overflow). Kept as one body that no caller
// inlines or clones, so that a fault is charged to one place whichever path
// a number took to get here.
REPAIR_OPAQUE x87::Extended ScaleInSteps(x87::Extended x, std::int32_t e);

// Inline, as reading and printing call it once per value: a call costs as
// much again as the one table step it almost always is.
inline x87::Extended ScaleByPowerOfTen(x87::Extended x, std::int32_t e) {
  // One factor from the small table, given the same steps as the general case.
  if (e < 0 && e > -kSmallPowerCount) [[likely]] {
    const auto k = static_cast<std::size_t>(-e);
    return x87::FpuDivideByInvariantFast(x87::CurrentFpu(), x, kSmallPowersOfTen[k],
                                         kSmallReciprocals[k]);
  }
  if (e == 0) return x;
  if (e > 0 && e < kSmallPowerCount) {
    return x87::FpuMultiplyFast(x87::CurrentFpu(), x,
                                kSmallPowersOfTen[static_cast<std::size_t>(e)]);
  }
  return ScaleInSteps(x, e);
}

}  // namespace repair::console

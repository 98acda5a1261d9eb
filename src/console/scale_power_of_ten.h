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
#include "x87/fpu.h"
#include "x87/fpu_fused.h"
#include "x87/fpu_state.h"
#include "x87/invariant_division.h"

namespace repair::console {

// The small table's powers as divisors, with the reciprocals of their
// significands: a division by one of them, the common case when reading and
// printing, becomes two multiplications.
inline constexpr std::array<x87::InvariantDivisor, kSmallPowerCount> kSmallDivisors = [] {
  std::array<x87::InvariantDivisor, kSmallPowerCount> divisors{};
  for (std::size_t k = 0; k < divisors.size(); ++k)
    divisors[k] = x87::InvariantDivisorOf(kSmallPowersOfTen[k]);
  return divisors;
}();

// Which table step ScaleByPowerOfTen takes for 10^e: none for e = 0; one
// operation with the small table's 10^k, a division (k = -e) or a
// multiplication (k = e), for 0 < |e| < 32; else the steps of ScaleInSteps.
// The one place that decides it: a caller that does the one operation
// another way (the one-step store of convert_real.h) asks here.
enum class ScaleStep { kNone, kDivide, kMultiply, kInSteps };
struct PowerStep {
  ScaleStep step;
  std::size_t k;  // the small table's entry: 0 for kNone, as for kInSteps
};
[[gnu::always_inline]] constexpr PowerStep StepForPower(std::int32_t e) {
  // -31..0 in one compare, as the most frequent by far. 64-bit RISC-V holds
  // a 32-bit value sign-extended, so there it is compared and taken as an
  // entry in the index's full width: zero-extending a 32-bit one costs two
  // instructions. Elsewhere that extension is free (x86-64, arm64) or the
  // sign extension costs more (s390x).
#if defined(__riscv) && __riscv_xlen == 64
  using Word = std::size_t;
#else
  using Word = std::uint32_t;
#endif
  const auto wide = static_cast<Word>(static_cast<std::ptrdiff_t>(e));
  const Word down = Word{0} - wide;
  if (down < static_cast<Word>(kSmallPowerCount)) [[likely]]
    return {down == 0 ? ScaleStep::kNone : ScaleStep::kDivide, down};
  if (wide < static_cast<Word>(kSmallPowerCount)) return {ScaleStep::kMultiply, wide};
  return {ScaleStep::kInSteps, 0};
}

// Every e that ScaleByPowerOfTen does not take inline: the only steps of a
// conversion that can fault (overflow). Kept as one body that no caller
// inlines or clones, so that a fault is charged to one place whichever path
// a number took to get here.
REPAIR_OPAQUE x87::Extended ScaleInSteps(x87::Extended x, std::int32_t e);

// Inline, as reading and printing call it once per value: a call costs as
// much again as the one table step it almost always is.
inline x87::Extended ScaleByPowerOfTen(x87::Extended x, std::int32_t e) {
  const PowerStep step = StepForPower(e);
  switch (step.step) {
    case ScaleStep::kDivide:
      return x87::FpuDivide(x87::CurrentFpu(), x, kSmallPowersOfTen[step.k],
                            kSmallDivisors[step.k].reciprocal);
    case ScaleStep::kNone:
      return x;
    case ScaleStep::kMultiply:
      return x87::FpuMultiply(x87::CurrentFpu(), x, kSmallPowersOfTen[step.k]);
    case ScaleStep::kInSteps:
      break;
  }
  return ScaleInSteps(x, e);
}

}  // namespace repair::console

// A sweep of one fast path against the general steps it stands in for, over
// every case of a space or a stratified sample of it: the space is cut into
// units that the threads take in turn, each unit's cases are fixed by its
// number, and a fraction below 1 keeps the same share of every unit, so that
// a short run still reaches every stratum.
#pragma once

#include <cstdint>
#include <string>

#include "x87/fpu_fault.h"

namespace repair::exhaustive {

// What one unit found: the cases it ran, those the fast path took (the rest
// it declined, which hands them to the general steps and is always right),
// and the cases where the two differ, with the first one described.
struct UnitResult {
  std::uint64_t cases = 0;
  std::uint64_t taken = 0;
  std::uint64_t differences = 0;
  std::string first_difference;

  void Merge(const UnitResult& other);
  // Counts a difference; the first one's description is kept.
  void Differs(const std::string& description);
};

struct Sweep {
  const char* name;
  const char* what;
  std::uint64_t units;
  // Runs unit `unit` (0 <= unit < units) with `share` of its cases, 0 < share <= 1.
  UnitResult (*run)(std::uint64_t unit, double share);
};

// The sweeps there are.
const Sweep& FloatTextsSweep();
const Sweep& ShortTokensSweep();
const Sweep& LongTokensSweep();
const Sweep& MeansSweep();

// Keeps `count` evenly spread cases of `total` (at least one): the stride
// between the cases kept, and the first, which moves from unit to unit.
struct Stride {
  std::uint64_t step;
  std::uint64_t first;
};
Stride StrideFor(std::uint64_t total, double share, std::uint64_t unit);

// A small, fast generator of the unit's own sequence (SplitMix64).
class UnitRandom {
 public:
  explicit UnitRandom(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ULL + 1) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, bound), bound > 0.
  std::uint64_t Below(std::uint64_t bound) { return Next() % bound; }

 private:
  std::uint64_t state_;
};

// A fault of the unit, as the handler below throws it on the faulting thread.
struct FaultCaught {
  std::uint16_t condition;
};
void ThrowFault(const x87::FpuFault& fault);

// What a path left: its result (bits or text), the unit's flags, the fault.
struct Effect {
  std::uint16_t status = 0;
  std::uint16_t fault = 0;  // the condition, or 0
};

// The program's control word (overflow, zero-divide and invalid unmasked)
// and the one with everything masked.
inline constexpr std::uint16_t kProgramControlWord = 0x1332;
inline constexpr std::uint16_t kAllMasked = 0x137F;

// "0x..." of a bit pattern.
std::string Hex(std::uint64_t bits);

}  // namespace repair::exhaustive

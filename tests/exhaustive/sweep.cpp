#include "exhaustive/sweep.h"

#include <cstdio>

namespace repair::exhaustive {

void UnitResult::Merge(const UnitResult& other) {
  cases += other.cases;
  taken += other.taken;
  if (differences == 0) first_difference = other.first_difference;
  differences += other.differences;
}

void UnitResult::Differs(const std::string& description) {
  if (differences++ == 0) first_difference = description;
}

Stride StrideFor(std::uint64_t total, double share, std::uint64_t unit) {
  if (share >= 1.0 || total <= 1) return {1, 0};
  auto count = static_cast<std::uint64_t>(static_cast<double>(total) * share);
  if (count == 0) count = 1;
  const std::uint64_t step = total / count;
  // A different offset for each unit, so that the short runs of the units
  // together meet every residue of the stride.
  return {step, (unit * 0x9E3779B97F4A7C15ULL >> 20) % step};
}

void ThrowFault(const x87::FpuFault& fault) {
  throw FaultCaught{fault.condition};
}

std::string Hex(std::uint64_t bits) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llx", static_cast<unsigned long long>(bits));
  return text;
}

}  // namespace repair::exhaustive

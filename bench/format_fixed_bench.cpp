// The driver's number format (width 0, 2 decimals) per value, through
// FormatFixed and in place as the driver writes it, beside the C library's
// "%.2f" on the same doubles for reference.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "console/format_fixed.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace {

using repair::x87::Extended;

// Magnitudes 1e-3..1e9, both signs; a quarter of them with two decimals at most,
// as typed values often have.
std::vector<double> MixOfDoubles() {
  std::mt19937_64 random(7);
  std::uniform_real_distribution<double> exponent(-3.0, 9.0);
  std::vector<double> values(4096);
  for (std::size_t i = 0; i < values.size(); ++i) {
    double value = std::pow(10.0, exponent(random));
    if (i % 4 == 0) value = std::round(value * 100.0) / 100.0;
    values[i] = (i % 3 == 0) ? -value : value;
  }
  return values;
}

// The mix widened, on the unit reset to the program's control word.
std::vector<Extended> WidenedMix() {
  repair::x87::ResetFpu(repair::x87::CurrentFpu(), 0x1332);
  std::vector<Extended> values;
  for (const double value : MixOfDoubles())
    values.push_back(
        repair::x87::FpuFromDouble(repair::x87::CurrentFpu(), std::bit_cast<std::uint64_t>(value)));
  return values;
}

void BM_FormatFixed(benchmark::State& state) {
  const std::vector<Extended> values = WidenedMix();
  repair::console::FixedText text;
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(repair::console::FormatFixed(values[i], 0, 2, text));
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixed);

// The driver's path: the text straight into a buffer with room behind it
// (the first value's steps raise the precision flag that it needs).
void BM_FormatFixedInPlace(benchmark::State& state) {
  const std::vector<Extended> values = WidenedMix();
  repair::console::FixedText text;
  repair::console::FormatFixed(values[0], 0, 2, text);
  char room[repair::console::kInPlaceFixedRoom];
  std::size_t i = 0;
  for (auto _ : state) {
    char* end = room;
    benchmark::DoNotOptimize(repair::console::FormatFixedInPlace(
        values[i].sign(), repair::x87::FpuAbs(values[i]), 0, 2, room, end));
    benchmark::DoNotOptimize(end);
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FormatFixedInPlace);

void BM_SnprintfTwoDecimals(benchmark::State& state) {
  const std::vector<double> values = MixOfDoubles();
  char text[400];
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.2f", values[i]));
    benchmark::ClobberMemory();
    i = (i + 1) % values.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SnprintfTwoDecimals);

}  // namespace

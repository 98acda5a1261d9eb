// ParseReal per value on a mix of tokens as users type them, beside the C
// library's strtod on the same tokens (a correctly rounding double conversion
// in native arithmetic, for scale only: it is not what the program computes).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/parse_real.h"

namespace {

constexpr const char* kTokens[] = {
    "-123.456789", "1e-3",       "987654321.5",   "42",    "-7",   "0.1",
    "3.14159",     "-0.000125",  "1.5e300",       "65536", "-2.5", "1E+10",
    "100.01",      "-99999.999", "6.02214076e23", "12",
};
constexpr std::int64_t kTokenCount = static_cast<std::int64_t>(sizeof kTokens / sizeof kTokens[0]);

void BM_ParseReal(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* token : kTokens) {
      const auto parsed = repair::console::ParseReal(std::string_view(token));
      benchmark::DoNotOptimize(parsed);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTokenCount);
}
BENCHMARK(BM_ParseReal);

void BM_Strtod(benchmark::State& state) {
  for (auto _ : state) {
    for (const char* token : kTokens) {
      const double value = std::strtod(token, nullptr);
      benchmark::DoNotOptimize(value);
    }
  }
  state.SetItemsProcessed(state.iterations() * kTokenCount);
}
BENCHMARK(BM_Strtod);

}  // namespace

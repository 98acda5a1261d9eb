// Each fast path beside the general path it stands in for, on the same
// operands, so that every path's gain can be checked again: the unit's
// operations (their inline common case) against their general forms, the
// one-step stores of a quotient and of a product, the mean of two doubles, a
// number read where it lies against the same number collected and converted
// by the general steps, and a value's output statement written in place
// against its three operations. Under the program's control word.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/replacement.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "console/scale_power_of_ten.h"
#include "x87/fpu.h"
#include "x87/fpu_fused.h"

namespace {

using repair::x87::Extended;
using repair::x87::FpuState;

constexpr std::size_t kCount = 1024;  // a power of two: the index wraps with a mask
constexpr std::uint16_t kProgramWord = 0x1332;

// Normal values of the benchmark's magnitudes, random significands, signs mixed.
struct Operands {
  std::vector<Extended> a;
  std::vector<Extended> b;
  std::vector<std::uint64_t> doubles;
  std::vector<std::uint64_t> mantissas;
  std::vector<std::size_t> powers;
};

const Operands& TheOperands() {
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 rng(20261224);
    const auto value = [&rng] {
      const auto exponent = static_cast<std::uint16_t>(Extended::kBias - 10 + rng() % 40);
      return Extended::Make((rng() & 1U) != 0, exponent, rng() | Extended::kIntegerBit);
    };
    for (std::size_t i = 0; i < kCount; ++i) {
      o.a.push_back(value());
      o.b.push_back(value());
      // Doubles of magnitude 2^-10 .. 2^30, both signs.
      o.doubles.push_back(((rng() & 1U) << 63) | ((1013 + rng() % 40) << 52) | (rng() >> 12));
      o.mantissas.push_back((rng() >> (rng() % 30)) | 1U);
      o.powers.push_back(rng() % 10);
    }
    return o;
  }();
  return operands;
}

template <typename Operation>
void Run(benchmark::State& bench, Operation operation) {
  const Operands& o = TheOperands();
  FpuState fpu;
  repair::x87::ResetFpu(fpu, kProgramWord);
  std::size_t i = 0;
  for (auto _ : bench) {
    auto r = operation(fpu, o, i);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}

#define REPAIR_PAIR(name, fast, general)                                                 \
  void BM_##name##Fast(benchmark::State& bench) {                                        \
    Run(bench, [](FpuState& fpu, const Operands& o, std::size_t i) { return fast; });    \
  }                                                                                      \
  void BM_##name##General(benchmark::State& bench) {                                     \
    Run(bench, [](FpuState& fpu, const Operands& o, std::size_t i) { return general; }); \
  }                                                                                      \
  BENCHMARK(BM_##name##Fast)->Name(#name "/fast");                                       \
  BENCHMARK(BM_##name##General)->Name(#name "/general")

REPAIR_PAIR(Add, repair::x87::FpuAdd(fpu, o.a[i], o.b[i]),
            repair::x87::FpuAddGeneral(fpu, o.a[i], o.b[i]));
REPAIR_PAIR(Multiply, repair::x87::FpuMultiply(fpu, o.a[i], o.b[i]),
            repair::x87::FpuMultiplyGeneral(fpu, o.a[i], o.b[i]));
REPAIR_PAIR(Divide, repair::x87::FpuDivide(fpu, o.a[i], o.b[i]),
            repair::x87::FpuDivideGeneral(fpu, o.a[i], o.b[i]));
REPAIR_PAIR(RoundToInteger, repair::x87::FpuRoundToInteger(fpu, o.a[i]),
            repair::x87::FpuRoundToIntegerGeneral(fpu, o.a[i]));
REPAIR_PAIR(Store, repair::x87::FpuToDouble(fpu, o.a[i]),
            repair::x87::FpuToDoubleGeneral(fpu, o.a[i]));
REPAIR_PAIR(Widen, repair::x87::FpuFromDouble(fpu, o.doubles[i]),
            repair::x87::FpuFromDoubleGeneral(fpu, o.doubles[i]));
REPAIR_PAIR(CompareWithZero, repair::x87::FpuCompareDoubleWithZero(fpu, o.doubles[i]),
            repair::x87::FpuCompareGeneral(fpu,
                                           repair::x87::FpuFromDoubleGeneral(fpu, o.doubles[i]),
                                           Extended{}));

// The mean of two doubles against the unit's steps.
constexpr Extended kOneHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
REPAIR_PAIR(Mean,
            repair::x87::FpuMeanOfDoubles(fpu, o.doubles[i], o.doubles[(i + 1) & (kCount - 1)]),
            repair::x87::FpuToDoubleGeneral(
                fpu,
                repair::x87::FpuMultiplyGeneral(
                    fpu,
                    repair::x87::FpuAddGeneral(
                        fpu, repair::x87::FpuFromDoubleGeneral(fpu, o.doubles[i]),
                        repair::x87::FpuFromDoubleGeneral(fpu, o.doubles[(i + 1) & (kCount - 1)])),
                    kOneHalf)));

// A mantissa divided by a power of ten and stored, in one step and in two.
std::uint64_t QuotientStoredInSteps(FpuState& fpu, std::uint64_t m, std::size_t k) {
  return repair::x87::FpuToDoubleGeneral(
      fpu, repair::x87::FpuDivideGeneral(fpu, repair::x87::FpuFromUint64(m),
                                         repair::console::kSmallPowersOfTen[k]));
}
std::uint64_t QuotientStoredInOneStep(FpuState& fpu, std::uint64_t m, std::size_t k) {
  std::uint64_t bits = 0;
  if (!repair::x87::FpuQuotientToDouble(fpu, m, repair::console::kSmallDivisors[k], bits)) {
    bits = QuotientStoredInSteps(fpu, m, k);
  }
  return bits;
}
REPAIR_PAIR(QuotientStore, QuotientStoredInOneStep(fpu, o.mantissas[i], o.powers[i]),
            QuotientStoredInSteps(fpu, o.mantissas[i], o.powers[i]));

// A mantissa times a power of ten and stored, in one step and in two.
std::uint64_t ProductStoredInSteps(FpuState& fpu, std::uint64_t m, std::size_t k) {
  return repair::x87::FpuToDoubleGeneral(
      fpu, repair::x87::FpuMultiplyGeneral(fpu, repair::x87::FpuFromUint64(m),
                                           repair::console::kSmallPowersOfTen[k]));
}
std::uint64_t ProductStoredInOneStep(FpuState& fpu, std::uint64_t m, std::size_t k) {
  std::uint64_t bits = 0;
  if (!repair::x87::FpuProductToDouble(fpu, m, repair::console::kSmallPowersOfTen[k], bits)) {
    bits = ProductStoredInSteps(fpu, m, k);
  }
  return bits;
}
REPAIR_PAIR(ProductStore, ProductStoredInOneStep(fpu, o.mantissas[i], o.powers[i]),
            ProductStoredInSteps(fpu, o.mantissas[i], o.powers[i]));

#undef REPAIR_PAIR

// Numbers read from a buffer of tokens as the benchmark input has them: where
// they lie and stored in one step (ReadRealStored), against the general
// steps (ReadReal, then the store).
std::string Tokens() {
  std::mt19937_64 rng(7);
  std::string text;
  while (text.size() < repair::console::kInputBufferSize - 24) {
    if (rng() % 3 == 0) text += '-';
    text += std::to_string(rng() % 1000000);
    text += '.';
    text += std::to_string(rng() % 1000);
    text += ' ';
  }
  return text;
}

template <bool kStored>
void BM_Read(benchmark::State& bench) {
  static const std::string text = Tokens();
  repair::console::ConsoleInput input;
  input.open = true;
  std::memcpy(input.buffer, text.data(), text.size());
  FpuState& fpu = repair::x87::CurrentFpu();
  repair::x87::ResetFpu(fpu, kProgramWord);
  std::int64_t values = 0;
  for (auto _ : bench) {
    input.position = 0;
    input.end = static_cast<std::uint32_t>(text.size());
    // Up to the last token: past it a refill would follow.
    while (input.end - input.position > 1) {
      std::uint64_t bits = 0;
      Extended value;
      if (kStored) {
        if (!repair::console::ReadRealStored(input, fpu, bits, value))
          bits = repair::x87::FpuToDouble(fpu, value);
      } else {
        bits = repair::x87::FpuToDoubleGeneral(fpu, repair::console::ReadReal(input));
      }
      benchmark::DoNotOptimize(bits);
      ++values;
    }
  }
  bench.SetItemsProcessed(values);
}
BENCHMARK(BM_Read<true>)->Name("read/in place, one-step store");
BENCHMARK(BM_Read<false>)->Name("read/general steps");

// The replacement pass over cells of the benchmark input's mix (about 30%
// negative), against the same pass written out with the unit's general
// steps: each value compared with +0, and for one below it the neighbours as
// read widened, added, halved and stored.
std::vector<std::uint64_t> PassCells() {
  std::mt19937_64 rng(11);
  std::vector<std::uint64_t> cells(kCount + 2, 0);
  for (std::size_t i = 1; i <= kCount; ++i) {
    cells[i] = (std::uint64_t{rng() % 10 < 3} << 63) | ((1013 + rng() % 40) << 52) | (rng() >> 12);
  }
  return cells;
}

void StepsPass(FpuState& fpu, std::uint64_t* cells, std::int32_t count) {
  std::uint64_t left = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::uint64_t saved = cells[i];
    if (repair::x87::FpuCompareGeneral(fpu, repair::x87::FpuFromDoubleGeneral(fpu, saved),
                                       Extended{}) == repair::x87::FpuOrder::kLess) {
      cells[i] = repair::x87::FpuToDoubleGeneral(
          fpu, repair::x87::FpuMultiplyGeneral(
                   fpu,
                   repair::x87::FpuAddGeneral(fpu, repair::x87::FpuFromDoubleGeneral(fpu, left),
                                              repair::x87::FpuFromDoubleGeneral(fpu, cells[i + 1])),
                   kOneHalf));
    }
    left = saved;
  }
}

template <bool kFast>
void BM_Pass(benchmark::State& bench) {
  static const std::vector<std::uint64_t> input = PassCells();
  std::vector<std::uint64_t> cells(input.size());
  FpuState& fpu = repair::x87::CurrentFpu();
  repair::x87::ResetFpu(fpu, kProgramWord);
  for (auto _ : bench) {
    std::memcpy(cells.data(), input.data(), input.size() * sizeof(std::uint64_t));
    if (kFast) {
      repair::app::ReplaceNegatives(fpu, cells.data(), static_cast<std::int32_t>(kCount));
    } else {
      StepsPass(fpu, cells.data(), static_cast<std::int32_t>(kCount));
    }
    benchmark::DoNotOptimize(cells.data());
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(kCount));
}
BENCHMARK(BM_Pass<true>)->Name("replacement pass/fast");
BENCHMARK(BM_Pass<false>)->Name("replacement pass/general steps");

// A value's statement (text, blank, end of statement) on a channel bound to
// /dev/null as to a file, so that it is pushed in full buffers: written in
// place, against WriteFixed of the widened double, WriteChar and EndWrite.
template <bool kInPlace>
void BM_ValueStatement(benchmark::State& bench) {
  const Operands& o = TheOperands();
  repair::console::ConsoleOutput output;
  output.open = true;
  output.handle = open("/dev/null", O_WRONLY);
  FpuState& fpu = repair::x87::CurrentFpu();
  repair::x87::ResetFpu(fpu, kProgramWord);
  // The first value's steps raise the precision flag, as reading does in the program.
  repair::console::FixedText text;
  repair::console::FormatFixed(repair::x87::FpuFromDouble(fpu, o.doubles[0]), 0, 2, text);
  repair::console::ValueStatements statements(output, fpu);
  std::size_t i = 0;
  for (auto _ : bench) {
    const std::uint64_t cell = o.doubles[i];
    if constexpr (kInPlace) {
      statements.Write(cell, 0, 2, ' ');
    } else {
      repair::console::WriteFixed(output, repair::x87::FpuFromDouble(fpu, cell), 0, 2);
      repair::console::WriteChar(output, ' ');
      repair::console::EndWrite(output);
    }
    i = (i + 1) & (kCount - 1);
  }
  close(static_cast<int>(output.handle));
  bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_ValueStatement<true>)->Name("value statement/in place");
BENCHMARK(BM_ValueStatement<false>)->Name("value statement/three operations");

}  // namespace

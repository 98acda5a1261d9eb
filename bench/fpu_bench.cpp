// Cost per operation of the emulated unit, beside the native x87 long double
// where there is one, on varied normal operands.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "x87/fpu.h"

namespace {

using repair::x87::Extended;
using repair::x87::FpuState;

constexpr std::size_t kCount = 1024;  // a power of two: the index wraps with a mask

// a[i] and b[i] form one operand pair; doubles holds bit patterns for the widening benchmark.
struct Operands {
  std::vector<Extended> a;
  std::vector<Extended> b;
  std::vector<std::uint64_t> doubles;
};

// Normal values of ordinary magnitude with random significands, so that almost
// every result is inexact, as the program's own are.
const Operands& TheOperands() {
  // Built on the first call and then shared; the fixed seed gives emulated and native runs the
  // same operands.
  static const Operands operands = [] {
    Operands o;
    std::mt19937_64 rng(42);
    auto value = [&rng] {
      // Exponents run from 0x3FFF - 40 to 0x3FFF + 39, so magnitudes lie from 2^-40 to just below
      // 2^40, and products and quotients stay far from overflow and underflow.
      const auto exponent = static_cast<std::uint16_t>(0x3FFF - 40 + rng() % 80);
      // The forced integer bit keeps the random significand normal; an x87 operand without it
      // would be invalid.
      return Extended::Make((rng() & 1U) != 0, exponent, rng() | Extended::kIntegerBit);
    };
    for (std::size_t i = 0; i < kCount; ++i) {
      o.a.push_back(value());
      o.b.push_back(value());
      // The remainder is below 0x7FE0000000000000, so the sum spans 0x0010000000000000 to
      // 0x7FEFFFFFFFFFFFFF: positive normal doubles, never zero, subnormal, infinity or NaN.
      o.doubles.push_back(rng() % 0x7FE0000000000000ULL + 0x0010000000000000ULL);
    }
    return o;
  }();
  return operands;
}

// As a template argument the operation is known at compile time, so no run-time pointer is needed.
template <Extended (*kOperation)(FpuState&, Extended, Extended)>
void BM_Emulated(benchmark::State& bench) {
  const Operands& o = TheOperands();
  FpuState fpu;
  repair::x87::ResetFpu(fpu, 0x1332);
  std::size_t i = 0;
  for (auto _ : bench) {
    Extended r = kOperation(fpu, o.a[i], o.b[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}
BENCHMARK(BM_Emulated<repair::x87::FpuAdd>)->Name("add/emulated");
BENCHMARK(BM_Emulated<repair::x87::FpuMultiply>)->Name("multiply/emulated");
BENCHMARK(BM_Emulated<repair::x87::FpuDivide>)->Name("divide/emulated");

void BM_EmulatedStore(benchmark::State& bench) {
  const Operands& o = TheOperands();
  FpuState fpu;
  repair::x87::ResetFpu(fpu, 0x1332);
  std::size_t i = 0;
  for (auto _ : bench) {
    // These exponents fit a double's range, so the store only has to round the 64-bit significand
    // to 53 bits.
    std::uint64_t r = repair::x87::FpuToDouble(fpu, o.a[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}
BENCHMARK(BM_EmulatedStore)->Name("store_double/emulated");

void BM_EmulatedWiden(benchmark::State& bench) {
  const Operands& o = TheOperands();
  FpuState fpu;
  repair::x87::ResetFpu(fpu, 0x1332);
  std::size_t i = 0;
  for (auto _ : bench) {
    // The extended format holds every double exactly, so nothing is rounded here.
    Extended r = repair::x87::FpuFromDouble(fpu, o.doubles[i]);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}
BENCHMARK(BM_EmulatedWiden)->Name("widen_double/emulated");

#if defined(__x86_64__)

std::vector<long double> NativeCopy(const std::vector<Extended>& values) {
  std::vector<long double> out(values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const auto bytes = values[i].ToBytes();
    // Copies the bit image with no conversion that could round; out starts zeroed, so bytes past
    // the copied ones stay zero.
    std::memcpy(&out[i], bytes.data(), bytes.size());
  }
  return out;
}

enum class NativeOp { kAdd, kMultiply, kDivide };

template <NativeOp kOp>
void BM_Native(benchmark::State& bench) {
  const std::vector<long double> a = NativeCopy(TheOperands().a);
  const std::vector<long double> b = NativeCopy(TheOperands().b);
  std::size_t i = 0;
  for (auto _ : bench) {
    long double x = a[i];
    long double y = b[i];
    // Hides the operands from the optimiser, so that it cannot work out results ahead of the loop.
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
    // kOp is a constant, so the choice costs nothing in the timed loop.
    long double r = kOp == NativeOp::kAdd ? x + y : kOp == NativeOp::kMultiply ? x * y : x / y;
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}
BENCHMARK(BM_Native<NativeOp::kAdd>)->Name("add/native");
BENCHMARK(BM_Native<NativeOp::kMultiply>)->Name("multiply/native");
BENCHMARK(BM_Native<NativeOp::kDivide>)->Name("divide/native");

void BM_NativeStore(benchmark::State& bench) {
  const std::vector<long double> a = NativeCopy(TheOperands().a);
  std::size_t i = 0;
  for (auto _ : bench) {
    long double x = a[i];
    benchmark::DoNotOptimize(x);
    // The cast narrows to 53 significant bits, the native counterpart of FpuToDouble.
    double r = static_cast<double>(x);
    benchmark::DoNotOptimize(r);
    i = (i + 1) & (kCount - 1);
  }
}
BENCHMARK(BM_NativeStore)->Name("store_double/native");

#endif

}  // namespace

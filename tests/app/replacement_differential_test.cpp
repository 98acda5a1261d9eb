// ReplaceNegatives against the pass written out step by step with the general
// operations: random arrays weighted to the classes that the inline paths
// decide from the bits or hand on, with every cell's bits, the status word and
// the fault compared.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "app/replacement.h"
#include "console/fpu_fixture.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::app {
namespace {

using console::testing::FaultCaught;
using x87::Extended;

constexpr std::uint64_t kSign = std::uint64_t{1} << 63;
constexpr std::uint64_t kFraction = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t kInfinity = std::uint64_t{0x7FF} << 52;
constexpr std::uint64_t kQuiet = std::uint64_t{1} << 51;

// The pass as its steps read: widen, compare with +0, and for a value below
// it widen both neighbours as read, add, multiply by 0.5, store.
void ReferenceReplace(x87::FpuState& state, std::uint64_t* cells, std::int32_t count) {
  constexpr Extended kHalf = Extended::Make(false, Extended::kBias - 1, Extended::kIntegerBit);
  std::uint64_t left = 0;
  for (std::int32_t i = 1; i <= count; ++i) {
    const std::uint64_t saved = cells[i];
    const Extended value = x87::FpuFromDouble(state, saved);
    if (x87::FpuCompare(state, value, Extended{}) == x87::FpuOrder::kLess) {
      const Extended a = x87::FpuFromDouble(state, left);
      const Extended b = x87::FpuFromDouble(state, cells[i + 1]);
      const Extended sum = x87::FpuAdd(state, a, b);
      cells[i] = x87::FpuToDouble(state, x87::FpuMultiply(state, sum, kHalf));
    }
    left = saved;
  }
}

struct Outcome {
  std::vector<std::uint64_t> cells;
  std::uint16_t status = 0;
  bool faulted = false;
  std::uint32_t code = 0;
};

// A fault ends the pass: the cells and flags are those up to it.
template <typename Pass>
Outcome RunPass(std::uint16_t control, std::vector<std::uint64_t> cells, Pass pass) {
  Outcome outcome;
  x87::FpuState state;
  state.control = control;
  try {
    pass(state, cells.data(), static_cast<std::int32_t>(cells.size() - 2));
  } catch (const FaultCaught& fault) {
    outcome.faulted = true;
    outcome.code = fault.condition;
  }
  outcome.cells = std::move(cells);
  outcome.status = state.status;
  return outcome;
}

class ReplaceNegativesDifferential : public console::testing::FpuTest {
 protected:
  std::mt19937_64 random_{20261223};
  std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }

  // Significands with trailing zeros give exact sums, sparse and all-ones
  // ones the ties and carries of the two roundings.
  std::uint64_t Fraction() {
    switch (Below(4)) {
      case 0:
        return random_() & kFraction & ~((std::uint64_t{1} << Below(53)) - 1);
      case 1:
        return (std::uint64_t{1} << Below(52)) | (std::uint64_t{1} << Below(52));
      case 2:
        return kFraction >> Below(53);
      default:
        return random_() & kFraction;
    }
  }

  std::uint64_t Normal(std::uint64_t exponent) { return (exponent << 52) | Fraction(); }

  // One cell's bits. `near` is the cell two before, the other neighbour of the
  // cell between them: values close to it give cancellation and every distance
  // between the two exponents.
  std::uint64_t Value(bool nans, std::uint64_t near) {
    const std::uint64_t sign = Below(2) != 0 ? kSign : 0;
    switch (Below(16)) {
      case 0:
        return sign;
      case 1:
        return sign | (Below(4) == 0 ? 1 : (Fraction() | 1));  // subnormal
      case 2:
        return sign | kInfinity;
      case 3:
        return sign | Normal(0x7F0 + Below(15));  // sums beyond the double range
      case 4:
        return sign | Normal(1 + Below(4));  // means below the normal range
      case 5:
        if (nans) return sign | kInfinity | kQuiet | (random_() & (kQuiet - 1));
        [[fallthrough]];
      case 6:
      case 7:
      case 8: {
        const auto exponent = static_cast<std::int64_t>((near >> 52) & 0x7FF);
        if (exponent == 0 || exponent == 0x7FF) break;
        const std::int64_t moved =
            exponent + static_cast<std::int64_t>(Below(2) == 0 ? Below(5) : Below(141)) -
            (Below(2) == 0 ? 2 : 70);
        if (moved < 1 || moved > 0x7FE) break;
        const std::uint64_t fraction =
            Below(2) == 0 ? ((near & kFraction) + Below(7) - 3) & kFraction : Fraction();
        return sign | (static_cast<std::uint64_t>(moved) << 52) | fraction;
      }
      default:
        break;
    }
    return sign | Normal(Below(4) == 0 ? 1 + Below(0x7FE) : 1023 - 40 + Below(80));
  }
};

TEST_F(ReplaceNegativesDifferential, GivesTheStepsBitsFlagsAndFault) {
  struct Word {
    std::uint16_t control;
    bool nans;
    std::size_t cells;
  };
  // The program's word, all masked, and all unmasked (precision and denormal
  // faults, as start-up may set the masks).
  const Word words[] = {{0x1332, false, 1000000}, {0x137F, true, 1000000}, {0x1300, false, 100000}};
  for (const Word& word : words) {
    for (std::size_t total = 0; total < word.cells;) {
      const auto count = static_cast<std::size_t>(1 + (Below(8) == 0 ? Below(300) : Below(24)));
      std::vector<std::uint64_t> cells(count + 2, 0);
      for (std::size_t i = 1; i <= count; ++i)
        cells[i] = Value(word.nans, cells[i >= 2 ? i - 2 : 0]);
      total += count;
      const Outcome want = RunPass(word.control, cells, ReferenceReplace);
      const Outcome got = RunPass(word.control, cells, ReplaceNegatives);
      const auto where = [&](std::size_t i) {
        ::testing::Message m;
        m << "control 0x" << std::hex << word.control << ", cell " << std::dec << i << " of "
          << count << ":" << std::hex;
        for (std::size_t k = i > 1 ? i - 1 : 0; k <= i + 1 && k < cells.size(); ++k)
          m << " 0x" << cells[k];
        return m;
      };
      ASSERT_EQ(got.faulted, want.faulted) << where(1);
      ASSERT_EQ(got.code, want.code) << where(1);
      ASSERT_EQ(got.status, want.status) << where(1);
      for (std::size_t i = 1; i <= count; ++i) {
        ASSERT_EQ(got.cells[i], want.cells[i])
            << where(i) << std::hex << ": got 0x" << got.cells[i] << ", want 0x" << want.cells[i];
      }
    }
  }
}

}  // namespace
}  // namespace repair::app

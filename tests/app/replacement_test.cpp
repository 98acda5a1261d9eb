/*
 * Runs ReplaceNegatives on short hand-worked arrays and compares the results bit for bit. Each
 * test holds a table of Case rows and hands them one by one to Check, which gets the finished
 * cells from Replace and compares them with the expected ones. Replace builds new cells and a new
 * FpuState on each call, so no flag or value passes from one row to the next.
 */
#include "app/replacement.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "app/default_control_word.h"
#include "x87/fpu_state.h"

namespace repair::app {
namespace {

// Test data only: doubles are written as literals and compared as bit patterns.
std::uint64_t Bits(double value) {
  return std::bit_cast<std::uint64_t>(value);
}

constexpr std::uint64_t kPlusInf = 0x7FF0000000000000;
constexpr std::uint64_t kMinusInf = 0xFFF0000000000000;
// Equal to +0 in a floating-point comparison, so only the comparison of bits shows that a -0 was
// kept.
constexpr std::uint64_t kMinusZero = 0x8000000000000000;
constexpr std::uint64_t kMinusSmallestSubnormal = 0x8000000000000001;  // -5e-324

struct Case {
  const char* name;
  std::vector<std::uint64_t> values;
  std::vector<std::uint64_t> expected;
};

// Runs the pass on the values between two guards, under the default word, and
// checks that the guards are never written.
std::vector<std::uint64_t> Replace(const std::vector<std::uint64_t>& values) {
  // The pass counts its cells from 1 and reads a neighbour on either side, hence the two extra
  // cells. Their zero bits are +0, so a negative value at an edge becomes half of its one real
  // neighbour.
  std::vector<std::uint64_t> cells(values.size() + 2, 0);
  std::copy(values.begin(), values.end(), cells.begin() + 1);
  x87::FpuState state;
  state.control = kInitialControlWord;
  ReplaceNegatives(state, cells.data(), static_cast<std::int32_t>(values.size()));
  EXPECT_EQ(cells.front(), 0U);
  EXPECT_EQ(cells.back(), 0U);
  return {cells.begin() + 1, cells.end() - 1};
}

void Check(const Case& c) {
  const std::vector<std::uint64_t> cells = Replace(c.values);
  // Stops this row before the loop could index past the end of `expected`; the caller's later rows
  // still run.
  ASSERT_EQ(cells.size(), c.expected.size()) << c.name;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i], c.expected[i]) << c.name << ", cell " << i + 1 << std::hex << ": got 0x"
                                       << cells[i] << ", want 0x" << c.expected[i];
  }
}

TEST(ReplaceNegatives, WorkedExamples) {
  // In the second row cell 2 becomes (4 - 6) / 2 = -1 and cell 3 becomes (-2 + 8) / 2 = 3. Taking
  // the new -1 as cell 3's left neighbour would give 3.5. A negative mean stays as it is.
  const Case cases[] = {
      {"edges use the guards", {Bits(-1), Bits(2), Bits(-4)}, {Bits(1), Bits(2), Bits(1)}},
      {"adjacent negatives use values as read",
       {Bits(4), Bits(-2), Bits(-6), Bits(8)},
       {Bits(4), Bits(-1), Bits(3), Bits(8)}},
      {"all negative", {Bits(-1), Bits(-1), Bits(-1)}, {Bits(-0.5), Bits(-1), Bits(-0.5)}},
      {"single value", {Bits(-5)}, {Bits(0)}},
      {"last cell", {Bits(1), Bits(-3)}, {Bits(1), Bits(0.5)}},
      {"fractions", {Bits(1.5), Bits(-0.25), Bits(2)}, {Bits(1.5), Bits(1.75), Bits(2)}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReplaceNegatives, WhatCountsAsNegative) {
  const Case cases[] = {
      {"-0 stays", {Bits(3), kMinusZero, Bits(5)}, {Bits(3), kMinusZero, Bits(5)}},
      {"negative subnormal is replaced",
       {Bits(2), kMinusSmallestSubnormal, Bits(4)},
       {Bits(2), Bits(3), Bits(4)}},
      {"negative subnormal alone becomes +0", {kMinusSmallestSubnormal}, {0}},
      {"positive values are never written",
       {Bits(0), Bits(7), kPlusInf},
       {Bits(0), Bits(7), kPlusInf}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReplaceNegatives, Infinities) {
  // No negative value here stands between infinities of opposite sign, whose sum would be an
  // invalid operation.
  const Case cases[] = {
      {"+inf neighbour", {kPlusInf, Bits(-1), Bits(3)}, {kPlusInf, kPlusInf, Bits(3)}},
      {"-inf neighbour", {Bits(1), Bits(-2), kMinusInf}, {Bits(1), kMinusInf, Bits(-1)}},
      {"-inf itself is replaced", {kMinusInf, Bits(5)}, {Bits(2.5), Bits(5)}},
  };
  for (const Case& c : cases) Check(c);
}

TEST(ReplaceNegatives, ExtendedIntermediates) {
  const Case cases[] = {
      // 2e308 exists only in the extended sum; the mean is back in range.
      {"mean of two 1e308",
       {Bits(1e308), Bits(-1), Bits(1e308)},
       {Bits(1e308), Bits(1e308), Bits(1e308)}},
      {"mean of the two most negative doubles",
       {0xFFEFFFFFFFFFFFFF, Bits(-1), 0xFFEFFFFFFFFFFFFF},
       {Bits(-0.5), 0xFFEFFFFFFFFFFFFF, Bits(-0.5)}},
      // 1 + (2^-53 + 2^-105) rounds to 1 + 2^-53 in 64 bits, and that tie goes
      // to even in 53: the mean is 0.5, where one rounding would give 0.5 + 2^-53.
      {"sum rounded to 64 bits first",
       {Bits(1), Bits(-1), 0x3CA0000000000001},
       {Bits(1), 0x3FE0000000000000, 0x3CA0000000000001}},
  };
  for (const Case& c : cases) Check(c);
}

}  // namespace
}  // namespace repair::app

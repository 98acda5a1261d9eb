/*
 * Checks 128-bit unsigned arithmetic made of two 64-bit halves, in a portable form and, where the
 * compiler has a 128-bit integer, in a native form too. Tables of plain halves are turned into
 * each form's values, so the same expected results serve both, and static assertions repeat a part
 * of the work at compile time. The random division test multiplies its quotients back, so it
 * relies on the multiplication and addition tested before it. At the end, each form and the
 * compiler's own integer run the same operands, and their complete outcomes are compared.
 */
#include "x87/uint128.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <ios>
#include <ostream>
#include <random>
#include <vector>

namespace repair::x87 {
namespace uint128_detail {

// Hex halves in failure messages.
inline void PrintTo(const PortableUint128& value, std::ostream* os) {
  *os << std::hex << "0x" << value.High() << ':' << value.Low() << std::dec;
}
#if defined(__SIZEOF_INT128__)
// GoogleTest finds a printer by argument-dependent lookup, so it must live in the namespace of the
// type it prints. The halves are not zero-padded: 2^64 prints as 0x1:0.
inline void PrintTo(const NativeUint128& value, std::ostream* os) {
  *os << std::hex << "0x" << value.High() << ':' << value.Low() << std::dec;
}
#endif

}  // namespace uint128_detail

namespace {

using uint128_detail::PortableUint128;
#if defined(__SIZEOF_INT128__)
using uint128_detail::NativeUint128;
using Forms = ::testing::Types<PortableUint128, NativeUint128>;
#else
using Forms = ::testing::Types<PortableUint128>;
#endif

// The largest half: adding 1 to it carries, and as a low half under d - 1 it makes the largest
// numerator that d may divide.
constexpr std::uint64_t kOnes = ~std::uint64_t{0};
// Also the smallest normalized divisor, one whose top bit is set.
constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Belongs to no form, so one table of expected values can serve all of them. The high half comes
// first, as in the forms' two-argument constructor.
struct Halves {
  std::uint64_t high;
  std::uint64_t low;
};

template <typename Wide>
constexpr Wide Make(Halves h) {
  return Wide(h.high, h.low);
}

// floor((2^128 - 1) / d) - 2^64 for a normalized d: the numerator less d * 2^64
// is ~d:~0, whose high half is below d.
template <typename Wide>
constexpr std::uint64_t Reciprocal(std::uint64_t divisor) {
  // For d = 2^63 the numerator is (2^63 - 1):(2^64 - 1), which is 2^127 - 1, and the quotient is
  // 2^64 - 1, the first entry of the table below.
  std::uint64_t remainder = 0;
  return Divide128By64(Wide(~divisor, kOnes), divisor, remainder);
}

template <typename Wide>
constexpr std::array<std::uint64_t, 20> NormalizedPowerOfTenReciprocals() {
  std::array<std::uint64_t, 20> reciprocals{};
  std::uint64_t power = 1;
  for (auto& reciprocal : reciprocals) {
    // The shift count is valid because power is never zero. For 10 it is 60, giving
    // 0xA000000000000000 and the reciprocal 0x9999999999999999.
    reciprocal = Reciprocal<Wide>(power << std::countl_zero(power));
    // 10^19 is the largest power of ten that fits in 64 bits, so after the last entry power stays
    // put and does not wrap.
    if (power < 10000000000000000000ULL) power *= 10;
  }
  return reciprocals;
}

// floor((2^128 - 1) / (10^k << shift)) - 2^64, k = 0..19, by exact integer
// arithmetic outside this program (Python's integers).
constexpr std::array<std::uint64_t, 20> kPowerOfTenReciprocals = {
    0xFFFFFFFFFFFFFFFF, 0x9999999999999999, 0x47AE147AE147AE14, 0x0624DD2F1A9FBE76,
    0xA36E2EB1C432CA57, 0x4F8B588E368F0846, 0x0C6F7A0B5ED8D36B, 0xAD7F29ABCAF48578,
    0x5798EE2308C39DF9, 0x12E0BE826D694B2E, 0xB7CDFD9D7BDBAB7D, 0x5FD7FE17964955FD,
    0x19799812DEA11197, 0xC25C268497681C26, 0x6849B86A12B9B01E, 0x203AF9EE756159B2,
    0xCD2B297D889BC2B6, 0x70EF54646D496892, 0x2725DD1D243ABA0E, 0xD83C94FB6D2AC34A,
};

// Every operation of a form in constant evaluation: the tables that use them
// are computed at compile time on every target.
template <typename Wide>
constexpr bool WorksInConstantEvaluation() {
  // The carry out of the low half makes 1:0, and taking 1:0 away must leave zero, which the IsZero
  // term below confirms.
  Wide value = Wide(0, kOnes) + Wide(1);
  value -= Wide(1, 0);
  std::uint64_t remainder = 0;
  // The high half 2 is below the divisor 3, so the quotient fits in 64 bits. 2^65 + 7 is divisible
  // by 3, hence the remainder 0.
  const std::uint64_t quotient = Divide128By64(Wide(2, 7), 3, remainder);
  return value.IsZero() && Multiply64<Wide>(kOnes, kOnes) == Wide(kOnes - 1, 1) &&
         (Wide(1) << 127) == Wide(kTop, 0) && (Wide(kTop, 0) >> 127) == Wide(1) &&
         (~Wide() ^ Wide(kOnes, 0)) == Wide(0, kOnes) && (Wide(3, 3) & Wide(1, 2)) == Wide(1, 2) &&
         (Wide(1, 0) | Wide(2)) == Wide(1, 2) && Wide(0, kOnes) < Wide(1, 0) &&
         quotient == 0xAAAAAAAAAAAAAAAD && remainder == 0;
}

static_assert(WorksInConstantEvaluation<PortableUint128>());
static_assert(WorksInConstantEvaluation<Uint128>());
// The array comparison covers all twenty reciprocals, so one wrong entry stops the build.
static_assert(NormalizedPowerOfTenReciprocals<PortableUint128>() == kPowerOfTenReciprocals);
static_assert(NormalizedPowerOfTenReciprocals<Uint128>() == kPowerOfTenReciprocals);
// The extremes of the normalized divisors: 2^64 - 1 gives 2^64 + 1, 2^63 + 1 gives
// 2^65 - 4 (and 2^63, 10^0 above, 2^65 - 1).
static_assert(Reciprocal<PortableUint128>(kOnes) == 1);
// (2^65 - 4) * (2^63 + 1) = 2^128 - 4, so the numerator 2^128 - 1 leaves the remainder 3. Taking
// 2^64 off the quotient gives the value here.
static_assert(Reciprocal<PortableUint128>(kTop + 1) == 0xFFFFFFFFFFFFFFFC);
// The complement of the divisor is 0, so this divides 0:(2^64 - 1) by 2^64 - 1, which is 1 with
// nothing left over.
static_assert(Reciprocal<Uint128>(kOnes) == 1);
static_assert(Reciprocal<Uint128>(kTop + 1) == 0xFFFFFFFFFFFFFFFC);

// The same reciprocals outside constant evaluation, where the native form's
// division is the divide instruction.
TEST(Uint128Reciprocal, NormalizedPowersOfTenAtRunTime) {
  for (std::size_t k = 0; k < kPowerOfTenReciprocals.size(); ++k) {
    std::uint64_t divisor = 1;
    for (std::size_t i = 0; i < k; ++i) divisor *= 10;
    // Without this shift the quotient would not fit in 64 bits: for the divisor 1 the high half ~1
    // would be far above the divisor.
    divisor <<= std::countl_zero(divisor);
    std::uint64_t remainder = 0;
    EXPECT_EQ(Divide128By64(PortableUint128(~divisor, kOnes), divisor, remainder),
              kPowerOfTenReciprocals[k])
        << "10^" << k;
    EXPECT_EQ(Divide128By64(Uint128(~divisor, kOnes), divisor, remainder),
              kPowerOfTenReciprocals[k])
        << "10^" << k;
  }
}

// Expected values by hand or by exact integer arithmetic, for each form this
// target has.
template <typename Wide>
class Uint128Form : public ::testing::Test {};
// Each typed test below is instantiated once for every type in Forms, so a target without a
// 128-bit integer runs the portable form alone.
TYPED_TEST_SUITE(Uint128Form, Forms);

// Each row is read three ways: as a sum in both orders and as the two differences that undo it.
// Arithmetic is modulo 2^128, so the differences hold even where the sum wrapped.
TYPED_TEST(Uint128Form, AddCarriesAndSubtractBorrowsAcrossTheHalves) {
  using Wide = TypeParam;
  struct Case {
    Halves a, b, sum;
  };
  // In the last row the low halves give 1 + (2^64 - 1), which is 0 and a carry. The highs then
  // make 2^65 - 1, of which all ones remain.
  const Case cases[] = {
      {{0, 7}, {3, 8}, {3, 15}},     // nothing crosses
      {{0, kOnes}, {0, 1}, {1, 0}},  // the carry, and 1:0 - 1 borrows
      {{0, kOnes}, {0, kOnes}, {1, kOnes - 1}},
      {{0x12345678, kTop}, {1, kTop}, {0x1234567A, 0}},  // carry onto non-zero highs
      {{kTop - 1, kOnes}, {0, 1}, {kTop, 0}},            // into the top bit
      {{kOnes, kOnes}, {0, 1}, {0, 0}},                  // 2^128 wraps; 0 - 1 is all ones
      {{kTop, 0}, {kTop, 0}, {0, 0}},                    // the carry out of the top is lost
      {{kOnes, 1}, {kOnes, kOnes}, {kOnes, 0}},
  };
  for (const Case& c : cases) {
    const Wide a = Make<Wide>(c.a);
    const Wide b = Make<Wide>(c.b);
    const Wide sum = Make<Wide>(c.sum);
    EXPECT_EQ(a + b, sum) << std::hex << c.a.high << ':' << c.a.low << " + " << c.b.high << ':'
                          << c.b.low;
    EXPECT_EQ(b + a, sum);
    EXPECT_EQ(sum - b, a);
    EXPECT_EQ(sum - a, b);
    // One object goes through both compound operators: a, then a + b, then b again once a is taken
    // off.
    Wide total = a;
    total += b;
    EXPECT_EQ(total, sum);
    total -= a;
    EXPECT_EQ(total, b);
  }
}

TYPED_TEST(Uint128Form, MultiplyGivesTheFullProduct) {
  using Wide = TypeParam;
  struct Case {
    std::uint64_t a, b;
    Halves product;
  };
  // The largest product is (2^64 - 1)^2 = 2^128 - 2^65 + 1, so its high half is 2^64 - 2 and its
  // low half 1.
  const Case cases[] = {
      {0, kOnes, {0, 0}},
      {kOnes, 1, {0, kOnes}},
      {kOnes, kOnes, {kOnes - 1, 1}},
      {kTop, 2, {1, 0}},
      {kTop, kTop, {0x4000000000000000, 0}},
      {0x100000000, 0x100000000, {1, 0}},
      {0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFE00000001}},
      // The cross products carry out of bits 32..95.
      {kOnes, 0x100000001, {0x100000000, 0xFFFFFFFEFFFFFFFF}},
      {0xFFFFFFFF, 0xFFFFFFFF00000000, {0xFFFFFFFE, 0x100000000}},
      {0x8000000080000000, 0x8000000080000000, {0x4000000080000000, 0x4000000000000000}},
      {10000000000000000000ULL, 10000000000000000000ULL, {0x4B3B4CA85A86C47A, 0x098A224000000000}},
      {0x0123456789ABCDEF, 0xFEDCBA9876543210, {0x0121FA00AD77D742, 0x2236D88FE5618CF0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Multiply64<Wide>(c.a, c.b), Make<Wide>(c.product)) << std::hex << c.a << " * " << c.b;
    // The factors are swapped so that a mistake in treating their 32-bit halves unequally shows in
    // one of the two orders.
    EXPECT_EQ(Multiply64<Wide>(c.b, c.a), Make<Wide>(c.product)) << std::hex << c.b << " * " << c.a;
    // The two-word form, whatever it is built on.
    std::uint64_t high = 0;
    // The low word is returned and the high word goes out through the reference, so high may be
    // read only after the call.
    const std::uint64_t low = MultiplyWords(c.a, c.b, high);
    EXPECT_EQ(low, c.product.low) << std::hex << c.a << " * " << c.b;
    EXPECT_EQ(high, c.product.high) << std::hex << c.a << " * " << c.b;
  }
}

// The forms built from 32-bit products: a factor of 32 bits, and an addend
// that goes into the partial products, where each sum is at its largest
// for the largest operands and a carry crosses each 32-bit boundary.
TYPED_TEST(Uint128Form, MultiplyBy32BitsAndMultiplyAddCarryAcrossTheHalves) {
  using Wide = TypeParam;
  struct Case {
    std::uint64_t a, b, addend;
    // The sum a * b + addend never overflows: (2^64 - 1)^2 + (2^64 - 1) is (2^64 - 1) * 2^64, just
    // below 2^128.
    Halves product_plus;
  };
  // A factor of at most 32 bits has to stand as b, because only b is handed to the 32-bit
  // multiplication below. In the row with addend 0x1FFFFFFFF, the product 2^64 - 2^33 + 1 plus
  // 2^33 - 1 is exactly 2^64.
  const Case cases[] = {
      {kOnes, kOnes, kOnes, {kOnes, 0}},  // (2^64 - 1)^2 + 2^64 - 1, the largest
      {kOnes, kOnes, 0, {kOnes - 1, 1}},
      {kOnes, 0xFFFFFFFF, kOnes, {0xFFFFFFFF, 0xFFFFFFFF00000000}},
      {kOnes, 0xFFFFFFFF, 0, {0xFFFFFFFE, 0xFFFFFFFF00000001}},
      {0xFFFFFFFF, 0xFFFFFFFF, 0x1FFFFFFFF, {1, 0}},  // the low partial sum carries out
      {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, {0, 0xFFFFFFFF00000000}},
      {0x100000000, 0xFFFFFFFF, 0xFFFFFFFF00000000, {1, 0xFFFFFFFE00000000}},
      {0xFFFFFFFF00000000,
       0xFFFFFFFF00000000,
       0xFFFFFFFF00000000,
       {0xFFFFFFFE00000001, 0xFFFFFFFF00000000}},
      {0, kOnes, kOnes, {0, kOnes}},
      {0x0123456789ABCDEF, 0x89ABCDEF, 0xFEDCBA9876543210, {0x9CA39F, 0x123456780746D731}},
  };
  for (const Case& c : cases) {
    // The trace attaches the operands to any failure until the end of this iteration, so the
    // checks below need no message of their own.
    SCOPED_TRACE(::testing::Message() << std::hex << c.a << " * " << c.b << " + " << c.addend);
    const Wide expected = Make<Wide>(c.product_plus);
    EXPECT_EQ(Wide::ProductPlus(c.a, c.b, c.addend), expected);
    EXPECT_EQ(Wide::ProductPlus(c.b, c.a, c.addend), expected);
    std::uint64_t high = 0;
    EXPECT_EQ(MultiplyAddWords(c.a, c.b, c.addend, high), c.product_plus.low);
    EXPECT_EQ(high, c.product_plus.high);
    // The cast would cut a wider factor and change the product, so those rows are passed over. The
    // addend is added separately here, which makes this check depend on operator+ as well.
    if (c.b <= 0xFFFFFFFF) {
      EXPECT_EQ(Multiply64By32<Wide>(c.a, static_cast<std::uint32_t>(c.b)) + Wide(c.addend),
                expected);
    }
  }
}

TYPED_TEST(Uint128Form, ShiftsMoveBitsAcrossTheHalves) {
  using Wide = TypeParam;
  // Top and bottom bits set, so that 127 keeps one bit each way.
  const Wide x(0x8123456789ABCDEF, 0xFEDCBA9876543211);
  struct Case {
    unsigned count;
    Halves left, right;
  };
  // A C++ shift of a 64-bit half by 64 is undefined, so the counts 0 and 64, where such a shift
  // could arise inside a form, are the ones to keep. For count 1 the low half's top bit enters the
  // high half: 0x8123456789ABCDEF becomes 0x02468ACF13579BDF, not one ending in E.
  const Case cases[] = {
      {0, {0x8123456789ABCDEF, 0xFEDCBA9876543211}, {0x8123456789ABCDEF, 0xFEDCBA9876543211}},
      {1, {0x02468ACF13579BDF, 0xFDB97530ECA86422}, {0x4091A2B3C4D5E6F7, 0xFF6E5D4C3B2A1908}},
      {32, {0x89ABCDEFFEDCBA98, 0x7654321100000000}, {0x0000000081234567, 0x89ABCDEFFEDCBA98}},
      {63, {0xFF6E5D4C3B2A1908, 0x8000000000000000}, {0x0000000000000001, 0x02468ACF13579BDF}},
      {64, {0xFEDCBA9876543211, 0x0000000000000000}, {0x0000000000000000, 0x8123456789ABCDEF}},
      {65, {0xFDB97530ECA86422, 0x0000000000000000}, {0x0000000000000000, 0x4091A2B3C4D5E6F7}},
      {127, {0x8000000000000000, 0x0000000000000000}, {0x0000000000000000, 0x0000000000000001}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(x << c.count, Make<Wide>(c.left)) << "<< " << c.count;
    EXPECT_EQ(x >> c.count, Make<Wide>(c.right)) << ">> " << c.count;
    Wide shifted = x;
    shifted <<= c.count;
    EXPECT_EQ(shifted, Make<Wide>(c.left)) << "<<= " << c.count;
    // The original is copied back, because the right shift must not work on the value just shifted
    // left.
    shifted = x;
    shifted >>= c.count;
    EXPECT_EQ(shifted, Make<Wide>(c.right)) << ">>= " << c.count;
  }
}

TYPED_TEST(Uint128Form, BitwiseOperationsWorkOnBothHalves) {
  using Wide = TypeParam;
  // Within each half, the two patterns meet in all four pairings of bits: 0 with 0, 0 with 1, 1
  // with 0 and 1 with 1. The halves differ from each other, so swapping them would show too.
  const Wide a(0xF0F0F0F0F0F0F0F0, 0xFF00FF00FF00FF00);
  const Wide b(0x3333333333333333, 0x0F0F0F0F0F0F0F0F);
  EXPECT_EQ(a & b, Wide(0x3030303030303030, 0x0F000F000F000F00));
  EXPECT_EQ(a | b, Wide(0xF3F3F3F3F3F3F3F3, 0xFF0FFF0FFF0FFF0F));
  EXPECT_EQ(a ^ b, Wide(0xC3C3C3C3C3C3C3C3, 0xF00FF00FF00FF00F));
  EXPECT_EQ(~a, Wide(0x0F0F0F0F0F0F0F0F, 0x00FF00FF00FF00FF));
  // The compound operators are compared with the plain ones, whose results the constants above
  // have already checked. The left operand is reloaded from a before each one.
  Wide c = a;
  c &= b;
  EXPECT_EQ(c, a & b);
  c = a;
  c |= b;
  EXPECT_EQ(c, a | b);
  c = a;
  c ^= b;
  EXPECT_EQ(c, a ^ b);
}

TYPED_TEST(Uint128Form, ComparesByHighHalfThenLowHalf) {
  using Wide = TypeParam;
  struct Case {
    Halves a, b;
    int order;  // the sign of a - b
  };
  const Case cases[] = {
      {{5, 1}, {5, 2}, -1},     // equal highs: the low halves decide
      {{1, 0}, {0, kOnes}, 1},  // the high half decides against the low
      {{kTop, 0}, {kTop - 1, kOnes}, 1},
      {{0, kTop}, {0, 1}, 1},  // unsigned: the top bit of a half is no sign
      {{kTop, 0}, {1, 0}, 1},
      {{7, 9}, {7, 9}, 0},
      {{0, 0}, {0, 0}, 0},
      {{0, 1}, {1, 0}, -1},
  };
  for (const Case& c : cases) {
    const Wide a = Make<Wide>(c.a);
    const Wide b = Make<Wide>(c.b);
    SCOPED_TRACE(::testing::Message()
                 << std::hex << c.a.high << ':' << c.a.low << " vs " << c.b.high << ':' << c.b.low);
    // All six operators are checked on every row, since each could go wrong alone. On equal
    // operands <= and >= must hold while < and > must not.
    EXPECT_EQ(a == b, c.order == 0);
    EXPECT_EQ(a != b, c.order != 0);
    EXPECT_EQ(a < b, c.order < 0);
    EXPECT_EQ(a <= b, c.order <= 0);
    EXPECT_EQ(a > b, c.order > 0);
    EXPECT_EQ(a >= b, c.order >= 0);
  }
}

TYPED_TEST(Uint128Form, ZeroIsOnlyBothHalvesZero) {
  using Wide = TypeParam;
  EXPECT_TRUE(Wide().IsZero());
  EXPECT_TRUE(Wide(0, 0).IsZero());
  EXPECT_FALSE(Wide(1).IsZero());
  // Only the high half is set here, so a zero test that looked at the low half alone would fail.
  EXPECT_FALSE(Wide(1, 0).IsZero());
  EXPECT_FALSE(Wide(kTop, 0).IsZero());
  // The one-argument constructor fills the low half and clears the high one.
  EXPECT_EQ(Wide(5), Wide(0, 5));
}

// Divisors of every kind the division must normalize: small ones; one 32-bit
// digit at its extremes; both; the largest; 10^19 and 10^19 / 2; then one bit
// (2^0 and 2^63 among them).
constexpr std::uint64_t kOddDivisors[] = {3,
                                          10,
                                          0xFFFFFFFF,
                                          0x100000001,
                                          0xFFFFFFFF00000000,
                                          0x8000000000000001,
                                          0x7FFFFFFFFFFFFFFF,
                                          0x80000000FFFFFFFF,
                                          0xFFFFFFFF00000001,
                                          0xFFFFFFFFFFFFFFFE,
                                          0xFFFFFFFFFFFFFFFF,
                                          10000000000000000000ULL,
                                          5000000000000000000ULL};

// The 13 listed divisors are followed by the 64 powers of two, 77 in all and none of them zero.
// The size follows the list, so a divisor can be added without touching this function.
constexpr std::array<std::uint64_t, std::size(kOddDivisors) + 64> EdgeDivisors() {
  std::array<std::uint64_t, std::size(kOddDivisors) + 64> divisors{};
  std::size_t i = 0;
  for (const std::uint64_t d : kOddDivisors) divisors[i++] = d;
  for (unsigned k = 0; k < 64; ++k) divisors[i++] = std::uint64_t{1} << k;
  return divisors;
}

// A numerator with its divisor and results. The high half must be below the divisor, or the
// quotient would need more than 64 bits.
struct Division {
  std::uint64_t high, low, divisor, quotient, remainder;
};

// Divisions done in constant evaluation, where the native form leaves the
// divide instruction for the compiler's division.
template <typename Wide>
constexpr std::array<Division, 3 * EdgeDivisors().size()> ConstantDivisions() {
  std::array<Division, 3 * EdgeDivisors().size()> divisions{};
  // Three numerators are stored for each divisor, which fills the array exactly. An index beyond
  // its end would be a compile error, because the function runs in constant evaluation.
  std::size_t i = 0;
  for (const std::uint64_t d : EdgeDivisors()) {
    for (const Halves n :
         {Halves{d - 1, kOnes}, Halves{d >> 1, 0x0123456789ABCDEF}, Halves{0, kOnes}}) {
      Division& division = divisions[i++];
      division = {n.high, n.low, d, 0, 0};
      // The remainder is written straight into the entry through the reference, and the returned
      // quotient completes it. All three high halves are below d, even for d = 1, where each is 0.
      division.quotient = Divide128By64(Wide(n.high, n.low), d, division.remainder);
    }
  }
  return divisions;
}

TYPED_TEST(Uint128Form, DivideAtTheLargestQuotientAndRemainder) {
  using Wide = TypeParam;
  for (const std::uint64_t d : EdgeDivisors()) {
    // d * (2^64 - 1) + (d - 1) = (d - 1):(2^64 - 1).
    std::uint64_t remainder = 0;
    EXPECT_EQ(Divide128By64(Wide(d - 1, kOnes), d, remainder), kOnes) << std::hex << d;
    EXPECT_EQ(remainder, d - 1) << std::hex << d;
    // A numerator below the divisor comes back whole as the remainder; one equal to it, two lines
    // on, gives 1 and 0. For d = 10 the three divisions yield 2^64 - 1 remainder 9, 0 remainder 9
    // and 1 remainder 0.
    EXPECT_EQ(Divide128By64(Wide(0, d - 1), d, remainder), 0U) << std::hex << d;
    EXPECT_EQ(remainder, d - 1) << std::hex << d;
    EXPECT_EQ(Divide128By64(Wide(0, d), d, remainder), 1U) << std::hex << d;
    EXPECT_EQ(remainder, 0U) << std::hex << d;
  }
}

TYPED_TEST(Uint128Form, DivideInConstantEvaluationAsAtRunTime) {
  using Wide = TypeParam;
  // Declaring the array constexpr forces these divisions into the compiler; the loop then repeats
  // them at run time. The test shows that the two ways agree, while the other division tests show
  // that the results are right.
  constexpr auto divisions = ConstantDivisions<Wide>();
  for (const Division& division : divisions) {
    std::uint64_t remainder = 0;
    EXPECT_EQ(Divide128By64(Wide(division.high, division.low), division.divisor, remainder),
              division.quotient)
        << std::hex << division.high << ':' << division.low << " / " << division.divisor;
    EXPECT_EQ(remainder, division.remainder)
        << std::hex << division.high << ':' << division.low << " / " << division.divisor;
  }
}

// What defines the quotient and remainder, on every target: q * d + r = n, r < d.
TYPED_TEST(Uint128Form, DivideGivesTheQuotientAndRemainder) {
  using Wide = TypeParam;
  // The fixed seed gives the same operands on every run, so a failure can be reproduced.
  std::mt19937_64 random(128);
  constexpr auto edges = EdgeDivisors();
  std::vector<std::uint64_t> divisors(edges.begin(), edges.end());
  // The random shift of 0 to 63 places yields divisors of every length, and the low bit set
  // afterwards keeps them from being zero.
  for (int i = 0; i < 2000; ++i) divisors.push_back((random() >> (random() % 64)) | 1);
  for (int i = 0; i < 500; ++i) divisors.push_back(random() | kTop);
  for (const std::uint64_t d : divisors) {
    // Every high half is below d, as the division requires. Because d is at least 1, d - 1 does
    // not wrap and the modulo is defined.
    const std::uint64_t highs[] = {0, d - 1, d >> 1, random() % d, random() % d};
    const std::uint64_t lows[] = {0, kOnes, d, kOnes - d, random()};
    for (const std::uint64_t high : highs) {
      for (const std::uint64_t low : lows) {
        const Wide numerator(high, low);
        // All ones can never be a remainder, since it would have to be below d. A division that
        // forgot to write the remainder would fail the first assertion.
        std::uint64_t remainder = kOnes;
        const std::uint64_t quotient = Divide128By64(numerator, d, remainder);
        ASSERT_LT(remainder, d) << std::hex << high << ':' << low << " / " << d;
        // Together with the bound on the remainder this settles both results, as only one pair
        // satisfies the equation. It needs no second division to compare with.
        ASSERT_EQ(Multiply64<Wide>(quotient, d) + Wide(remainder), numerator)
            << std::hex << high << ':' << low << " / " << d;
      }
    }
  }
}

// Both forms against the compiler's own type, operation by operation.
#if defined(__SIZEOF_INT128__)
__extension__ using Raw = unsigned __int128;

// The high half is widened before the shift; moving a 64-bit value by 64 places would be
// undefined.
constexpr Raw ToRaw(Halves h) {
  return (static_cast<Raw>(h.high) << 64) | h.low;
}
constexpr Halves ToHalves(Raw value) {
  return {static_cast<std::uint64_t>(value >> 64), static_cast<std::uint64_t>(value)};
}

// The raw computation relies on three limits: count below 128, divisor not zero and high below
// divisor. Beyond the first two the compiler's operators are undefined, and beyond the third the
// quotient would lose its upper bits.
struct Operands {
  Halves a, b;
  unsigned count;  // 0..127
  std::uint64_t divisor;
  std::uint64_t high;  // a numerator high half below the divisor, with a's low half
};

// The outcome of every operation; halves in order high, low.
struct Outcome {
  // Arrays stand here instead of Halves because the defaulted comparison needs members that have
  // an equality operator, and Halves has none.
  std::array<std::uint64_t, 2> sum, difference, product, left, right, conjunction, disjunction,
      exclusive, complement;
  std::array<bool, 8> predicates;  // == != < <= > >= and each operand's zero test
  std::uint64_t quotient, remainder;
  bool operator==(const Outcome&) const = default;
};

std::array<std::uint64_t, 2> Pair(Halves h) {
  return {h.high, h.low};
}

void PrintTo(const Operands& o, std::ostream* os) {
  *os << std::hex << "a=" << o.a.high << ':' << o.a.low << " b=" << o.b.high << ':' << o.b.low
      << " count=" << std::dec << o.count << std::hex << " n=" << o.high << ':' << o.a.low
      << " d=" << o.divisor << std::dec;
}

// Runs every operation through one form. ApplyRaw must fill the same fields from the same
// operands, so a new operation has to be added to both.
template <typename Wide>
Outcome Apply(const Operands& o) {
  const Wide a = Make<Wide>(o.a);
  const Wide b = Make<Wide>(o.b);
  const auto pair = [](Wide v) { return std::array<std::uint64_t, 2>{v.High(), v.Low()}; };
  Outcome out{};
  out.sum = pair(a + b);
  out.difference = pair(a - b);
  // Only one half of each operand goes into the product, because the multiplication takes 64-bit
  // factors.
  out.product = pair(Multiply64<Wide>(o.a.low, o.b.high));
  out.left = pair(a << o.count);
  out.right = pair(a >> o.count);
  out.conjunction = pair(a & b);
  out.disjunction = pair(a | b);
  out.exclusive = pair(a ^ b);
  out.complement = pair(~a);
  out.predicates = {a == b, a != b, (a < b), (a <= b), (a > b), (a >= b), a.IsZero(), b.IsZero()};
  // The numerator's high half is o.high and not a's own, which may be as large as the divisor or
  // larger.
  out.quotient = Divide128By64(Wide(o.high, o.a.low), o.divisor, out.remainder);
  return out;
}

Outcome ApplyRaw(const Operands& o) {
  const Raw a = ToRaw(o.a);
  const Raw b = ToRaw(o.b);
  Outcome out{};
  out.sum = Pair(ToHalves(a + b));
  out.difference = Pair(ToHalves(a - b));
  // One factor is widened first; otherwise the product would be formed in 64 bits and its high
  // half lost.
  out.product = Pair(ToHalves(static_cast<Raw>(o.a.low) * o.b.high));
  out.left = Pair(ToHalves(a << o.count));
  out.right = Pair(ToHalves(a >> o.count));
  out.conjunction = Pair(ToHalves(a & b));
  out.disjunction = Pair(ToHalves(a | b));
  out.exclusive = Pair(ToHalves(a ^ b));
  out.complement = Pair(ToHalves(~a));
  out.predicates = {a == b, a != b, (a < b), (a <= b), (a > b), (a >= b), a == 0, b == 0};
  const Raw numerator = ToRaw({o.high, o.a.low});
  // The cast loses nothing, because a high half below the divisor keeps the quotient under 2^64.
  out.quotient = static_cast<std::uint64_t>(numerator / o.divisor);
  out.remainder = static_cast<std::uint64_t>(numerator % o.divisor);
  return out;
}

void PrintTo(const Outcome& out, std::ostream* os) {
  const auto halves = [os](const char* name, const std::array<std::uint64_t, 2>& h) {
    *os << ' ' << name << '=' << h[0] << ':' << h[1];
  };
  *os << std::hex;
  halves("+", out.sum);
  halves("-", out.difference);
  halves("*", out.product);
  halves("<<", out.left);
  halves(">>", out.right);
  halves("&", out.conjunction);
  halves("|", out.disjunction);
  halves("^", out.exclusive);
  halves("~", out.complement);
  *os << " predicates=";
  // The digits follow the order in Apply: two equal non-zero operands print 10010100.
  for (const bool p : out.predicates) *os << (p ? '1' : '0');
  *os << " q=" << out.quotient << " r=" << out.remainder << std::dec;
}

// A fatal assertion returns from this function only, not from the test, so callers must look for a
// fatal failure themselves and stop.
void ExpectSameOutcomes(const Operands& o) {
  const Outcome expected = ApplyRaw(o);
  ASSERT_EQ(Apply<PortableUint128>(o), expected) << ::testing::PrintToString(o);
  ASSERT_EQ(Apply<NativeUint128>(o), expected) << ::testing::PrintToString(o);
}
#endif

TEST(Uint128Differential, EveryOperationOnEdgeAndRandomOperands) {
#if !defined(__SIZEOF_INT128__)
  // Without the compiler's 128-bit type, the helpers above do not exist either, so the test body
  // is left out and the test reports itself as skipped.
  GTEST_SKIP() << "no 128-bit integer type on this target to compare against";
#else
  // Halves where carries, borrows and sign-like top bits happen.
  const std::uint64_t edges[] = {0,    1,     0xFFFFFFFF, 0x100000000,        kTop - 1,
                                 kTop, kOnes, kOnes - 1,  0x5555555555555555, 0xAAAAAAAAAAAAAAAA};
  const unsigned counts[] = {0, 1, 31, 32, 63, 64, 65, 127};
  constexpr auto divisors = EdgeDivisors();
  std::mt19937_64 random(2024);
  // Picks a high half that is always below the divisor, which must not be zero. A wanted value
  // that is too large is lowered: 5 with divisor 3 becomes 2.
  const auto numerator_high = [&](std::uint64_t divisor, std::uint64_t wanted) {
    switch (random() % 4) {
      case 0:
        return divisor - 1;  // the largest quotients
      case 1:
        // The type is spelled out because all returns of the lambda must deduce the same one, and
        // a plain 0 would be an int.
        return std::uint64_t{0};
      case 2:
        return wanted < divisor ? wanted : divisor - 1;
      default:
        return random() % divisor;
    }
  };
  std::size_t n = 0;
  for (const std::uint64_t ah : edges) {
    for (const std::uint64_t al : edges) {
      for (const std::uint64_t bh : edges) {
        for (const std::uint64_t bl : edges) {
          // Divisors and shift counts are taken in turn by n instead of in further loops. Their
          // numbers, 77 and 8, share no factor, so every divisor meets every count within 616 of
          // the 10000 rounds.
          const std::uint64_t divisor = divisors[n % divisors.size()];
          const Operands o{{ah, al},
                           {bh, bl},
                           counts[n % std::size(counts)],
                           divisor,
                           numerator_high(divisor, ah)};
          ++n;
          ExpectSameOutcomes(o);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
    }
  }
  // Random halves, each now and then an edge, so that random operands still
  // meet the boundaries; divisors of every length.
  const auto half = [&] {
    // One draw in four is an edge, one is shifted to a random length, and the other two are full
    // 64-bit values.
    switch (random() % 4) {
      case 0:
        return edges[random() % std::size(edges)];
      case 1:
        return random() >> (random() % 64);
      default:
        return random();
    }
  };
  for (int i = 0; i < 200000; ++i) {
    const std::uint64_t divisor =
        (i % 3 == 0) ? divisors[random() % divisors.size()] : (half() | 1);
    // The first operand is drawn before the rest, because its high half is also the wanted high
    // half of the numerator.
    const Halves a{half(), half()};
    const Operands o{a,
                     {half(), half()},
                     static_cast<unsigned>(random() % 128),
                     divisor,
                     numerator_high(divisor, a.high)};
    ExpectSameOutcomes(o);
    // Ends the test at the first mismatch, so that one broken operation does not report up to
    // 200000 failures.
    if (::testing::Test::HasFatalFailure()) return;
  }
#endif
}

}  // namespace
}  // namespace repair::x87

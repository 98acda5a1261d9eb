// Counts of a word's bits from either end: the trailing zeros, the width
// (the place of the top one plus one) and the first byte of a word of byte
// flags. Where the target has instructions for them these are <bit>'s;
// without them (rv64gc has no Zbb) GCC calls libgcc for each count, so there
// a few plain instructions do it instead. Defining REPAIR_PORTABLE_BIT_COUNT
// picks those forms everywhere. Both forms are declared everywhere, so that
// tests can set one against the other.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <type_traits>

#if defined(REPAIR_PORTABLE_BIT_COUNT) || (defined(__riscv) && !defined(__riscv_zbb))
#define REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS 1
#endif
// RISC-V's conversions take a rounding mode of their own: there the width
// comes from one that truncates, which needs none of the masking of
// WidthByConversion, its portable form.
#if !defined(REPAIR_PORTABLE_BIT_COUNT) && defined(__riscv) && !defined(__riscv_zbb)
#define REPAIR_BIT_COUNT_BY_TRUNCATION 1
#endif

namespace repair::x87 {
namespace bit_count_detail {

// A de Bruijn sequence: the top five bits of it times 2^k are distinct for
// k = 0..31, so they name k.
inline constexpr std::uint32_t kDeBruijn32 = 0x077CB531U;
inline constexpr std::array<std::uint8_t, 32> kDeBruijnPlaces = [] {
  std::array<std::uint8_t, 32> places{};
  for (std::uint8_t k = 0; k < 32; ++k) places[(kDeBruijn32 << k) >> 27] = k;
  return places;
}();

// x != 0: its lowest one alone, as 2^k, named by the multiply.
constexpr unsigned TrailingZerosByMultiply(std::uint32_t x) {
  return kDeBruijnPlaces[((x & (0U - x)) * kDeBruijn32) >> 27];
}

// x != 0: the exponent of x as a double. Without two neighbouring ones
// (each one with a zero above it kept) no rounding carries into the top one,
// whatever the rounding, so the exponent is the top one's place.
static_assert(std::numeric_limits<double>::is_iec559);
constexpr unsigned WidthByConversion(std::uint64_t x) {
  const auto d = static_cast<double>(x & ~(x >> 1));
  return static_cast<unsigned>(std::bit_cast<std::uint64_t>(d) >> 52) - 1022U;
}

#ifdef REPAIR_BIT_COUNT_BY_TRUNCATION
// x != 0: the exponent of x converted toward zero, which never carries into
// the next binade. It may set the host's inexact flag, which nothing reads:
// RISC-V has no floating-point traps, and the emulated unit no host state.
inline unsigned WidthByTruncation(std::uint64_t x) {
  double d = 0;
  __asm__("fcvt.d.lu %0, %1, rtz" : "=f"(d) : "r"(x));
  return static_cast<unsigned>(std::bit_cast<std::uint64_t>(d) >> 52) - 1022U;
}
#endif

// x != 0: the width in the form that this target counts it in.
constexpr unsigned WidthWithoutInstructions(std::uint64_t x) {
#ifdef REPAIR_BIT_COUNT_BY_TRUNCATION
  if (!std::is_constant_evaluated()) return WidthByTruncation(x);
#endif
  return WidthByConversion(x);
}

// The bits below the lowest flag (all when none) hold the top bits of the
// bytes before it, and not that of the flag's own byte, whose flag lies in
// bits 4 to 7: the multiply adds those top bits up in the top byte.
constexpr unsigned FlaggedByteByMultiply(std::uint64_t flags) {
  const std::uint64_t below = (flags - 1) & ~flags;
  return static_cast<unsigned>((((below >> 7) & 0x0101010101010101ULL) * 0x0101010101010101ULL) >>
                               56);
}

}  // namespace bit_count_detail

// The zero bits below the lowest one of x != 0.
constexpr unsigned TrailingZeros(std::uint32_t x) {
#ifdef REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS
  return bit_count_detail::TrailingZerosByMultiply(x);
#else
  return static_cast<unsigned>(std::countr_zero(x));
#endif
}

// The place of the top one of x != 0, plus one: std::bit_width.
constexpr unsigned BitWidth(std::uint64_t x) {
#ifdef REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS
  return bit_count_detail::WidthWithoutInstructions(x);
#else
  return static_cast<unsigned>(std::bit_width(x));
#endif
}

// The zero bits above the top one of x != 0.
constexpr unsigned LeadingZeros(std::uint64_t x) {
#ifdef REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS
  return 64U - bit_count_detail::WidthWithoutInstructions(x);
#else
  return static_cast<unsigned>(std::countl_zero(x));
#endif
}

// The first byte with a flag in a word whose flags lie in the upper halves
// of its bytes (bits 4 to 7), the first byte lowest; 8 when there is none.
constexpr unsigned FirstFlaggedByte(std::uint64_t flags) {
#ifdef REPAIR_BIT_COUNT_WITHOUT_INSTRUCTIONS
  return bit_count_detail::FlaggedByteByMultiply(flags);
#else
  if constexpr (sizeof(std::uintptr_t) < sizeof flags) {
    // A 64-bit count is a library call where words are 32 bits: the halves.
    const auto low = static_cast<std::uint32_t>(flags);
    if (low != 0) return static_cast<unsigned>(std::countr_zero(low)) / 8U;
    return 4U +
           static_cast<unsigned>(std::countr_zero(static_cast<std::uint32_t>(flags >> 32))) / 8U;
  } else {
#if defined(__s390x__) && defined(__GNUC__)
    // No trailing-zero count there, but a leading one and a byte reversal,
    // an instruction each: the first byte's flags lead once reversed.
    if (!std::is_constant_evaluated())
      return static_cast<unsigned>(std::countl_zero(__builtin_bswap64(flags))) / 8U;
#endif
    return static_cast<unsigned>(std::countr_zero(flags)) / 8U;
  }
#endif
}

}  // namespace repair::x87

#!/usr/bin/env python3
"""Writes scale_power_of_ten_tables.h: the powers of ten of ScaleByPowerOfTen,
each rounded to the nearest 80-bit extended value, ties to even, as
compile-time tables.

Run from this directory:  python3 scale_power_of_ten_tables.py > scale_power_of_ten_tables.h
tests/console/scale_power_of_ten_test.cpp re-derives every entry independently.
"""

BIAS = 16383


def nearest_extended(value):
    """(biased exponent, 64-bit significand) of a positive integer, rounded to nearest even."""
    length = value.bit_length()
    if length <= 64:
        return length - 1 + BIAS, value << (64 - length)
    shift = length - 64
    significand = value >> shift
    rest = value - (significand << shift)
    half = 1 << (shift - 1)
    if rest > half or (rest == half and significand & 1):
        significand += 1
        if significand == 1 << 64:  # the carry makes it a power of two
            significand = 1 << 63
            length += 1
    return length - 1 + BIAS, significand


def entries(name, count, exponents, comment):
    lines = [f"// {comment}", f"inline constexpr x87::Extended {name}[{count}] = {{"]
    for n in exponents:
        exponent, significand = nearest_extended(10**n)
        lines.append(f"    power_tables::Make(0x{exponent:04X}, 0x{significand:016X}ULL),  // 1e{n}")
    lines.append("};")
    return "\n".join(lines)


def main():
    print("// Written by scale_power_of_ten_tables.py; do not edit by hand.")
    print("// The powers of ten behind ScaleByPowerOfTen, each rounded to the nearest")
    print("// extended value, ties to even. The console tests re-derive every entry with")
    print("// exact integer arithmetic.")
    print("#pragma once")
    print()
    print("#include <cstdint>")
    print()
    print('#include "x87/extended.h"')
    print()
    print("namespace repair::console {")
    print()
    print("inline constexpr std::int32_t kSmallPowerCount = 32;   // 10^0 .. 10^31")
    print("inline constexpr std::int32_t kMediumPowerCount = 16;  // 10^(32k), k = 1..15 used")
    print("inline constexpr std::int32_t kLargePowerCount = 10;   // 10^(512k), k = 1..9 used")
    print()
    print("namespace power_tables {")
    print("constexpr x87::Extended Make(std::uint16_t exponent, std::uint64_t significand) {")
    print("  return x87::Extended::Make(false, exponent, significand);")
    print("}")
    print("}  // namespace power_tables")
    print()
    print(entries("kSmallPowersOfTen", "kSmallPowerCount", range(0, 32), "10^k, k = 0..31 (exact up to 10^27)."))
    print()
    print(entries("kMediumPowersOfTen", "kMediumPowerCount", range(0, 32 * 16, 32),
                  "10^(32k), k = 0..15; entry 0 is never used (k = 0 skips the step)."))
    print()
    print(entries("kLargePowersOfTen", "kLargePowerCount", range(0, 512 * 10, 512),
                  "10^(512k), k = 0..9; entry 0 is never used (below 512 there is no large step)."))
    print()
    print("}  // namespace repair::console")


if __name__ == "__main__":
    main()

// The native x87 unit of x86-64 and 32-bit x86, one instruction at a time
// with all exceptions masked, as the oracle the emulated unit is checked
// against. REPAIR_NATIVE_X87 tells whether the target has one.
#pragma once

#if defined(__x86_64__) || defined(__i386__)
// Executes single x87 instructions through inline assembly and hands back what the hardware gives.
// The functions that report flags load kAllMasked and clear old flags before the operands go in,
// then read the status word at the point that suits the instruction. Each asm block pops what it
// pushed, which keeps the register stack from filling up over a long sweep.
#define REPAIR_NATIVE_X87 1

#include <cstdint>
#include <utility>

#include "x87/extended.h"
#include "x87/fpu.h"

namespace repair::test_support {

// Besides masking the exceptions, this selects the full 64-bit significand and rounding to nearest
// even, so a faulting operation delivers its default result and a flag, not a trap.
inline constexpr std::uint16_t kAllMasked = 0x037F;

struct Native {
  x87::Extended value;
  std::uint16_t flags;
};

// 10-byte operands live in 16-byte slots for fldt/fstpt.
struct alignas(16) Slot {
  // The first ten bytes are the 80-bit memory format: significand at offset 0, sign and exponent
  // at 8. The order of these fields must stay.
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::uint16_t pad[3] = {0, 0, 0};
};

inline Slot ToSlot(x87::Extended a) {
  Slot s;
  s.significand = a.significand;
  s.sign_exponent = a.sign_exponent;
  return s;
}

inline Native FromSlot(const Slot& s, std::uint16_t status) {
  return {x87::Extended{s.significand, s.sign_exponent},
          static_cast<std::uint16_t>(status & x87::kExAll)};
}

enum class NativeOp { kAdd, kSubtract, kMultiply, kDivide };

// a sits in st(0), b in st(1); each operation writes st(0) = st(0) op st(1).
#define REPAIR_NATIVE_BINARY(instruction)                                        \
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction \
               "\n\t"                                                            \
               "fnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)"                      \
               : [r] "=m"(result), [sw] "=m"(status)                             \
               : [a] "m"(sa), [b] "m"(sb), [cw] "m"(control))

inline Native NativeBinary(NativeOp op, x87::Extended a, x87::Extended b) {
  // The macro pushes b before a so that a ends on top, which matters to subtract and divide: a = 6
  // and b = 3 divide to 2. The status word is read before the result is popped and b dropped.
  const Slot sa = ToSlot(a);
  const Slot sb = ToSlot(b);
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  switch (op) {
    case NativeOp::kAdd:
      REPAIR_NATIVE_BINARY("fadd %%st(1), %%st");
      break;
    case NativeOp::kSubtract:
      REPAIR_NATIVE_BINARY("fsub %%st(1), %%st");
      break;
    case NativeOp::kMultiply:
      REPAIR_NATIVE_BINARY("fmul %%st(1), %%st");
      break;
    case NativeOp::kDivide:
      REPAIR_NATIVE_BINARY("fdiv %%st(1), %%st");
      break;
  }
  return FromSlot(result, status);
}

#undef REPAIR_NATIVE_BINARY

// fcom: C0 (bit 8), C2 (bit 10), C3 (bit 14) give the order of st(0) to st(1).
inline std::pair<x87::FpuOrder, std::uint16_t> NativeCompare(x87::Extended a, x87::Extended b) {
  const Slot sa = ToSlot(a);
  const Slot sb = ToSlot(b);
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  // fcom pops nothing, hence the two fstp at the end.
  asm volatile(
      "fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\tfcom %%st(1)\n\t"
      "fnstsw %[sw]\n\tfstp %%st(0)\n\tfstp %%st(0)"
      : [sw] "=m"(status)
      : [a] "m"(sa), [b] "m"(sb), [cw] "m"(control));
  // With a = 1 and b = 2 only C0 is set, giving 0x0100 and kLess; a NaN sets all three bits, and
  // none set means a is greater.
  const unsigned c = status & 0x4500U;
  const x87::FpuOrder order = c == 0x4500U   ? x87::FpuOrder::kUnordered
                              : c == 0x4000U ? x87::FpuOrder::kEqual
                              : c == 0x0100U ? x87::FpuOrder::kLess
                                             : x87::FpuOrder::kGreater;
  return {order, static_cast<std::uint16_t>(status & x87::kExAll)};
}

inline std::pair<std::uint64_t, std::uint16_t> NativeToDouble(x87::Extended a) {
  const Slot sa = ToSlot(a);
  std::uint64_t result = 0;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  // The status is read after the store here, since narrowing to 64 bits is the step that rounds,
  // overflows or underflows: 1 + 2^-63 stores as 1.0 with the inexact flag.
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[a]\n\tfstpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(sa), [cw] "m"(control));
  return {result, static_cast<std::uint16_t>(status & x87::kExAll)};
}

inline Native NativeFromDouble(std::uint64_t bits) {
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  // Widening is exact, so flags come from the operand alone, such as a denormal or a signaling
  // NaN.
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [d] "m"(bits), [cw] "m"(control));
  return FromSlot(result, status);
}

inline Native NativeRoundToInteger(x87::Extended a) {
  const Slot sa = ToSlot(a);
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  // frndint follows the control word's rounding: 2.5 becomes 2 and raises the inexact flag.
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[a]\n\tfrndint\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(sa), [cw] "m"(control));
  return FromSlot(result, status);
}

inline x87::Extended NativeFromInt64(std::int64_t value) {
  Slot result;
  // No control word is needed, as the 64-bit significand holds each int64 exactly.
  asm volatile("fildq %[v]\n\tfstpt %[r]" : [r] "=m"(result) : [v] "m"(value));
  return x87::Extended{result.significand, result.sign_exponent};
}

inline x87::Extended NativeFromInt32(std::int32_t value) {
  Slot result;
  asm volatile("fildl %[v]\n\tfstpt %[r]" : [r] "=m"(result) : [v] "m"(value));
  return x87::Extended{result.significand, result.sign_exponent};
}

// fistp: an integral value that fits 64 bits comes back exactly.
inline std::int64_t NativeToInt64(x87::Extended a) {
  const Slot sa = ToSlot(a);
  std::int64_t result = 0;
  const std::uint16_t control = kAllMasked;
  // A NaN or a value out of range would store 0x8000000000000000 here, and the caller gets no flag
  // to tell it by.
  asm volatile("fldcw %[cw]\n\tfldt %[a]\n\tfistpll %[r]"
               : [r] "=m"(result)
               : [a] "m"(sa), [cw] "m"(control));
  return result;
}

}  // namespace repair::test_support

#endif  // REPAIR_NATIVE_X87

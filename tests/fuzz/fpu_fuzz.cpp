// The emulated unit against the native x87 of x86-64, on operands straight
// from the fuzzer: result bits and exception flags of every operation, all
// exceptions masked. On other CPUs the target checks nothing.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/fpu.h"

namespace repair::fuzz {
namespace {

constexpr const char* kTarget = "fpu_fuzz";

#if defined(__x86_64__)

constexpr std::uint16_t kAllMasked = 0x037F;

// 10-byte operands live in 16-byte slots for fldt/fstpt.
struct alignas(16) Slot {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::uint16_t pad[3] = {0, 0, 0};
};

Slot ToSlot(platform::Extended a) {
  Slot s;
  s.significand = a.significand;
  s.sign_exponent = a.sign_exponent;
  return s;
}

struct Native {
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::uint16_t status = 0;
};

// st(0) = a, st(1) = b; the operation leaves its result in st(0).
#define REPAIR_NATIVE_BINARY(instruction)                                                          \
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\t" instruction "\n\t"           \
               "fnstsw %[sw]\n\tfstpt %[r]\n\tfstp %%st(0)"                                        \
               : [r] "=m"(result), [sw] "=m"(status)                                              \
               : [a] "m"(sa), [b] "m"(sb), [cw] "m"(control))

Native NativeBinary(int op, platform::Extended a, platform::Extended b) {
  const Slot sa = ToSlot(a);
  const Slot sb = ToSlot(b);
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  switch (op) {
    case 0: REPAIR_NATIVE_BINARY("fadd %%st(1), %%st"); break;
    case 1: REPAIR_NATIVE_BINARY("fsub %%st(1), %%st"); break;
    case 2: REPAIR_NATIVE_BINARY("fmul %%st(1), %%st"); break;
    default: REPAIR_NATIVE_BINARY("fdiv %%st(1), %%st"); break;
  }
  return {result.significand, result.sign_exponent, static_cast<std::uint16_t>(status & platform::kExAll)};
}

std::uint16_t NativeCompareStatus(platform::Extended a, platform::Extended b) {
  const Slot sa = ToSlot(a);
  const Slot sb = ToSlot(b);
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[b]\n\tfldt %[a]\n\tfcom %%st(1)\n\t"
               "fnstsw %[sw]\n\tfstp %%st(0)\n\tfstp %%st(0)"
               : [sw] "=m"(status)
               : [a] "m"(sa), [b] "m"(sb), [cw] "m"(control));
  return status;
}

Native NativeRound(platform::Extended a) {
  const Slot sa = ToSlot(a);
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[a]\n\tfrndint\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(sa), [cw] "m"(control));
  return {result.significand, result.sign_exponent, static_cast<std::uint16_t>(status & platform::kExAll)};
}

Native NativeToDouble(platform::Extended a) {
  const Slot sa = ToSlot(a);
  std::uint64_t result = 0;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldt %[a]\n\tfstpl %[r]\n\tfnstsw %[sw]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [a] "m"(sa), [cw] "m"(control));
  return {result, 0, static_cast<std::uint16_t>(status & platform::kExAll)};
}

Native NativeFromDouble(std::uint64_t bits) {
  Slot result;
  std::uint16_t status = 0;
  const std::uint16_t control = kAllMasked;
  asm volatile("fldcw %[cw]\n\tfnclex\n\tfldl %[d]\n\tfnstsw %[sw]\n\tfstpt %[r]"
               : [r] "=m"(result), [sw] "=m"(status)
               : [d] "m"(bits), [cw] "m"(control));
  return {result.significand, result.sign_exponent, static_cast<std::uint16_t>(status & platform::kExAll)};
}

platform::Extended Operand(const std::uint8_t* bytes) {
  std::array<std::uint8_t, 10> pattern{};
  std::memcpy(pattern.data(), bytes, 10);
  return platform::Extended::FromBytes(pattern);
}

std::string Show(platform::Extended v) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", v.sign_exponent, static_cast<unsigned long long>(v.significand));
  return text;
}

std::string Show(const Native& n, bool as_double) {
  char text[48];
  if (as_double) {
    std::snprintf(text, sizeof text, "%016llX flags %02X", static_cast<unsigned long long>(n.significand), n.status);
  } else {
    std::snprintf(text, sizeof text, "%04X:%016llX flags %02X", n.sign_exponent,
                  static_cast<unsigned long long>(n.significand), n.status);
  }
  return text;
}

#endif

}  // namespace

int CheckFpu(const std::uint8_t* data, std::size_t size) {
#if defined(__x86_64__)
  if (size < 21) return 0;
  const int op = data[0] % 8;
  const platform::Extended a = Operand(data + 1);
  const platform::Extended b = Operand(data + 11);
  platform::FpuState state;
  platform::ResetFpu(state, kAllMasked);
  Native native;
  Native emulated;
  bool as_double = false;
  switch (op) {
    case 0: case 1: case 2: case 3: {
      using Binary = platform::Extended (*)(platform::FpuState&, platform::Extended, platform::Extended);
      constexpr Binary kOps[] = {platform::FpuAdd, platform::FpuSubtract, platform::FpuMultiply, platform::FpuDivide};
      native = NativeBinary(op, a, b);
      const platform::Extended r = kOps[op](state, a, b);
      emulated = {r.significand, r.sign_exponent, state.status};
      break;
    }
    case 4: {
      // The order in C0, C2, C3 and the flags.
      const std::uint16_t status = NativeCompareStatus(a, b);
      native = {status & 0x4500U, 0, static_cast<std::uint16_t>(status & platform::kExAll)};
      const platform::FpuOrder order = platform::FpuCompare(state, a, b);
      const std::uint64_t codes = order == platform::FpuOrder::kUnordered ? 0x4500U
                                  : order == platform::FpuOrder::kEqual   ? 0x4000U
                                  : order == platform::FpuOrder::kLess    ? 0x0100U
                                                                          : 0U;
      emulated = {codes, 0, state.status};
      break;
    }
    case 5: {
      native = NativeRound(a);
      const platform::Extended r = platform::FpuRoundToInteger(state, a);
      emulated = {r.significand, r.sign_exponent, state.status};
      break;
    }
    case 6: {
      as_double = true;
      native = NativeToDouble(a);
      emulated = {platform::FpuToDouble(state, a), 0, state.status};
      break;
    }
    default: {
      std::uint64_t bits = 0;
      std::memcpy(&bits, data + 1, 8);
      native = NativeFromDouble(bits);
      const platform::Extended r = platform::FpuFromDouble(state, bits);
      emulated = {r.significand, r.sign_exponent, state.status};
      break;
    }
  }
  if (native.significand != emulated.significand || native.sign_exponent != emulated.sign_exponent ||
      native.status != emulated.status) {
    Fail(kTarget, "op " + std::to_string(op) + " a=" + Show(a) + " b=" + Show(b) + ": native " +
                      Show(native, as_double) + ", emulated " + Show(emulated, as_double));
  }
#else
  static_cast<void>(data);
  static_cast<void>(size);
#endif
  return 0;
}

}  // namespace repair::fuzz

REPAIR_FUZZ_TARGET(CheckFpu)

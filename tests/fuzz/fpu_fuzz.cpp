// The emulated unit against the native x87 of x86-64, on operands straight
// from the fuzzer: result bits and exception flags of every operation, all
// exceptions masked. On other CPUs the target checks nothing.
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "fuzz/fuzz_check.h"
#include "support/native_x87.h"
#include "x87/fpu.h"

namespace repair::fuzz {
namespace {

constexpr const char* kTarget = "fpu_fuzz";

#if defined(REPAIR_NATIVE_X87)

using test_support::kAllMasked;

// What one operation gave: result bits (or the compare's condition codes) and flags.
struct Outcome {
  // For a conversion to double this holds the 64 result bits, for a compare the condition codes;
  // sign_exponent is then 0 on both sides.
  std::uint64_t significand = 0;
  std::uint16_t sign_exponent = 0;
  std::uint16_t status = 0;
};

Outcome Of(const test_support::Native& n) {
  return {n.value.significand, n.value.sign_exponent, n.flags};
}
// Takes the state by reference, so status is read in here, after the operation in the caller's
// other argument has run, whichever argument is evaluated first.
Outcome Of(x87::Extended r, const x87::FpuState& state) {
  return {r.significand, r.sign_exponent, state.status};
}

// The order in the compare's condition-code bits C0, C2, C3.
std::uint64_t ConditionCodes(x87::FpuOrder order) {
  switch (order) {
    case x87::FpuOrder::kUnordered:
      return 0x4500U;
    case x87::FpuOrder::kEqual:
      return 0x4000U;
    case x87::FpuOrder::kLess:
      return 0x0100U;
    case x87::FpuOrder::kGreater:
      return 0U;
  }
  return 0U;
}

// Reads 10 bytes without a length check; the caller makes sure they are there.
x87::Extended Operand(const std::uint8_t* bytes) {
  std::array<std::uint8_t, 10> pattern{};
  std::memcpy(pattern.data(), bytes, 10);
  return x87::Extended::FromBytes(pattern);
}

std::string Show(x87::Extended v) {
  char text[32];
  std::snprintf(text, sizeof text, "%04X:%016llX", v.sign_exponent,
                static_cast<unsigned long long>(v.significand));
  return text;
}

std::string Show(const Outcome& n, bool as_double) {
  char text[48];
  if (as_double) {
    std::snprintf(text, sizeof text, "%016llX flags %02X",
                  static_cast<unsigned long long>(n.significand), n.status);
  } else {
    std::snprintf(text, sizeof text, "%04X:%016llX flags %02X", n.sign_exponent,
                  static_cast<unsigned long long>(n.significand), n.status);
  }
  return text;
}

#endif

}  // namespace

int CheckFpu(const std::uint8_t* data, std::size_t size) {
#if defined(REPAIR_NATIVE_X87)
  // One byte picks the operation and two operands of 10 bytes follow, at 1 to 10 and 11 to 20.
  if (size < 21) return 0;
  // Gives 0 to 7; a first byte of 13, for example, picks 5, rounding to an integer.
  const int op = data[0] % 8;
  const x87::Extended a = Operand(data + 1);
  const x87::Extended b = Operand(data + 11);
  x87::FpuState state;
  x87::ResetFpu(state, kAllMasked);
  Outcome native;
  Outcome emulated;
  bool as_double = false;
  switch (op) {
    case 0:
    case 1:
    case 2:
    case 3: {
      using Binary = x87::Extended (*)(x87::FpuState&, x87::Extended, x87::Extended);
      // The same number indexes this table and is cast to NativeOp, so both must keep the same
      // order.
      constexpr Binary kOps[] = {x87::FpuAdd, x87::FpuSubtract, x87::FpuMultiply, x87::FpuDivide};
      native = Of(test_support::NativeBinary(static_cast<test_support::NativeOp>(op), a, b));
      emulated = Of(kOps[op](state, a, b), state);
      break;
    }
    case 4: {
      const auto [order, flags] = test_support::NativeCompare(a, b);
      native = {ConditionCodes(order), 0, flags};
      // A braced list is evaluated from left to right, so state.status is read after the compare
      // has updated it.
      emulated = {ConditionCodes(x87::FpuCompare(state, a, b)), 0, state.status};
      break;
    }
    case 5: {
      native = Of(test_support::NativeRoundToInteger(a));
      emulated = Of(x87::FpuRoundToInteger(state, a), state);
      break;
    }
    case 6: {
      as_double = true;
      const auto [bits, flags] = test_support::NativeToDouble(a);
      native = {bits, 0, flags};
      emulated = {x87::FpuToDouble(state, a), 0, state.status};
      break;
    }
    default: {
      std::uint64_t bits = 0;
      // The double is the first 8 of the bytes that the failure message shows as a; b plays no
      // part here.
      std::memcpy(&bits, data + 1, 8);
      native = Of(test_support::NativeFromDouble(bits));
      emulated = Of(x87::FpuFromDouble(state, bits), state);
      break;
    }
  }
  // Compares bits, not values, so the sign of a zero or the payload of a NaN counts as a
  // difference.
  if (native.significand != emulated.significand ||
      native.sign_exponent != emulated.sign_exponent || native.status != emulated.status) {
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

// Expands to nothing unless REPAIR_FUZZ_ENTRY is defined, so several targets can be linked into
// one test program without clashing entry points.
REPAIR_FUZZ_TARGET(CheckFpu)

// What an operation gives before it takes effect: its value (or order) and
// the flags it raises; and the one rule by which those flags take effect on a
// unit.
#pragma once

#include <cstdint>

#include "x87/charged_address.h"
#include "x87/extended.h"
#include "x87/fpu_state.h"

namespace repair::x87 {

enum class FpuOrder { kLess, kEqual, kGreater, kUnordered };

namespace fpu_detail {

// An internal flag beside the six exceptions: the result was tiny but exact.
// Underflow is raised for it only while underflow is unmasked, as the unit does.
inline constexpr std::uint16_t kTinyExact = 0x40;

// Operand and result flags travel together with the value to the final check;
// 16 bytes, so that it comes back in registers.
struct Result {
  std::uint64_t significand;
  std::uint16_t sign_exponent;
  std::uint16_t flags;

  constexpr Result(Extended v, std::uint16_t f)
      : significand(v.significand), sign_exponent(v.sign_exponent), flags(f) {}
  constexpr Extended value() const { return Extended{significand, sign_exponent}; }
};

// The same for a store to double: the double's bit pattern.
struct DoubleResult {
  std::uint64_t bits;
  std::uint16_t flags;
};

// The same for a comparison: the order of its operands.
struct CompareResult {
  FpuOrder order;
  std::uint16_t flags;
};

// Whether the flags need more than an OR into the status word: a condition
// whose mask is clear, or an exact tiny result.
constexpr bool NeedsCheck(const FpuState& state, std::uint16_t flags) {
  return (flags & (kTinyExact | (~state.control & kExAll))) != 0;
}

// Delivers the highest-priority unmasked condition of `flags` as a fault,
// charged to the address just after this call, and does not return then;
// returns when nothing is unmasked after all. Called only from Accept.
REPAIR_OPAQUE void RaiseUnmasked(FpuState& state, std::uint16_t flags);

// The rule: the flags go into the status word, and an unmasked one faults
// from here. Always inline, so that the raise, and the address it charges,
// lie in the code of the operation that raised them.
[[gnu::always_inline]] inline void Accept(FpuState& state, std::uint16_t flags) {
  state.status = static_cast<std::uint16_t>(state.status | (flags & kExAll));
  if (NeedsCheck(state, flags)) [[unlikely]]
    RaiseUnmasked(state, flags);
}

// The same rule for an operation's inline common case, which never faults
// itself: false, with the state untouched, when Accept would need more than
// the OR, so that the general form runs and faults from its own place.
[[gnu::always_inline]] inline bool AcceptOrDecline(FpuState& state, std::uint16_t flags) {
  if (NeedsCheck(state, flags)) return false;
  state.status = static_cast<std::uint16_t>(state.status | flags);
  return true;
}

[[gnu::always_inline]] inline Extended Accepted(FpuState& state, Result r) {
  Accept(state, r.flags);
  return r.value();
}

}  // namespace fpu_detail
}  // namespace repair::x87

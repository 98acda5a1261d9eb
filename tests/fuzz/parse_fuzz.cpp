// ParseInteger and ParseReal on arbitrary bytes. The integer form is checked
// against a plain 64-bit reference; the real form for its syntax, for the
// value it gives with a failure (finite, unsigned, below 10^64, so that its
// store cannot fault) and for faults: overflow is the only one there may be.
#include <cstring>
#include <string>
#include <string_view>

#include "console/parse_integer.h"
#include "console/parse_real.h"
#include "console/scale_power_of_ten.h"
#include "fuzz/fuzz_check.h"
#include "platform/fault.h"
#include "x87/fpu.h"

namespace repair::fuzz {
namespace {

// CheckReal runs the parse, the scaling and the store all under this one control word, so the
// three are judged by the same fault settings.
constexpr std::uint16_t kProgramControlWord = 0x1332;
constexpr const char* kTarget = "parse_fuzz";

// Plain comparisons keep this defined for bytes above 0x7F, which are negative where char is
// signed: they are simply not digits.
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
int HexDigit(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The integer grammar with 64-bit arithmetic: a reference, not the product's steps.
console::ParsedInteger ReferenceInteger(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  // The index moves past the sign in the same expression that tests it. Only one sign is taken, so
  // "+-5" fails later at the '-'.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view rest = text.substr(i);
  std::size_t prefix = 0;
  // A lone "0" or "0" before another digit has no prefix and stays decimal; only "0x" and "0X"
  // take two characters.
  if (!rest.empty() && (rest[0] == '$' || rest[0] == 'x' || rest[0] == 'X'))
    prefix = 1;
  else if (rest.size() >= 2 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X'))
    prefix = 2;
  const std::string_view digits = rest.substr(prefix);
  if (digits.empty()) return {};
  unsigned long long value = 0;
  for (const char c : digits) {
    const int d = prefix != 0 ? HexDigit(c) : (IsDigit(c) ? c - '0' : -1);
    if (d < 0) return {};
    value = value * (prefix != 0 ? 16U : 10U) + static_cast<unsigned>(d);
    // Testing after each digit also protects the arithmetic: value is at most 0xFFFFFFFF before
    // the next step, so times 16 plus 15 stays below 2^36 and cannot wrap, however long the text.
    if (value > 0xFFFFFFFFULL) return {};  // beyond 32 bits in either form
  }
  if (prefix != 0) {
    // Prefixed numbers are bit patterns, negated modulo 2^32: "$FFFFFFFF" and "-$1" both give -1,
    // and "-$FFFFFFFF" gives 1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0U - value : value);
    return {static_cast<std::int32_t>(bits), true};
  }
  // Decimal numbers must fit the signed range, which reaches one further below zero: "-2147483648"
  // passes, "2147483648" does not.
  if (value > (negative ? 2147483648ULL : 2147483647ULL)) return {};
  const long long signed_value =
      negative ? -static_cast<long long>(value) : static_cast<long long>(value);
  return {static_cast<std::int32_t>(signed_value), true};
}

// [blanks][sign]digits*[.digits*][(E|e)[sign]digits+], with something after the sign.
bool ReferenceRealSyntax(std::string_view text, bool* negative) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  *negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) *negative = text[i++] == '-';
  // Digits are optional on both sides of the point, so "." and "E5" are valid, but blanks alone or
  // a bare sign are not.
  if (i == text.size()) return false;
  while (i < text.size() && IsDigit(text[i])) ++i;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && IsDigit(text[i])) ++i;
  }
  if (i == text.size()) return true;
  if (text[i] != 'E' && text[i] != 'e') return false;
  ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // An exponent mark needs a digit after it: "1E" and "1E+" end here.
  if (i == text.size()) return false;
  while (i < text.size() && IsDigit(text[i])) ++i;
  return i == text.size();
}

// Carries arguments and results through the single void pointer that RunCatchingFaults hands to
// each body.
struct RealCall {
  std::string_view text;
  console::ParsedReal result;
  x87::Extended ten_to_64;
  std::uint32_t store_fault = 0;
};

void ParseRealBody(void* context) {
  auto* call = static_cast<RealCall*>(context);
  call->result = console::ParseReal(call->text);
}

void TenTo64Body(void* context) {
  auto* call = static_cast<RealCall*>(context);
  call->ten_to_64 = console::ScaleByPowerOfTen(x87::FpuFromUint64(1), 64);
}

// The converted double is dropped; only whether the conversion faults matters to CheckReal.
void StoreBody(void* context) {
  auto* call = static_cast<RealCall*>(context);
  static_cast<void>(x87::FpuToDouble(x87::CurrentFpu(), call->result.value));
}

void CheckReal(std::string_view text, const std::string& shown) {
  RealCall call{text, {}, {}, 0};
  const std::uint32_t fault = RunCatchingFaults(kProgramControlWord, &ParseRealBody, &call);
  bool negative = false;
  const bool syntax = ReferenceRealSyntax(text, &negative);
  // After a fault the result is not looked at. Overflow on a valid text is an accepted outcome.
  if (fault != 0) {
    if (fault != platform::kFaultFloatOverflow)
      Fail(kTarget, "ParseReal faulted other than by overflow: " + shown);
    if (!syntax) Fail(kTarget, "ParseReal overflowed on an invalid text: " + shown);
    return;
  }
  if (call.result.valid != syntax) {
    Fail(kTarget, std::string("ParseReal validity ") + (call.result.valid ? "true" : "false") +
                      ": " + shown);
    return;
  }
  const x87::Extended value = call.result.value;
  if (call.result.valid) {
    // With the top exponent, a significand of just the integer bit is an infinity, which is let
    // through; any other counts as a NaN.
    const bool is_nan =
        value.exponent() == 0x7FFF && value.significand != x87::Extended::kIntegerBit;
    if (is_nan) Fail(kTarget, "ParseReal gave a NaN: " + shown);
    // This holds for zeros too: "-0" must come back with its sign set.
    if (value.sign() != negative) Fail(kTarget, "ParseReal sign: " + shown);
    return;
  }
  // The failure value: the unscaled, unsigned mantissa, which a double holds.
  RunCatchingFaults(kProgramControlWord, &TenTo64Body, &call);
  if (value.sign() || value.exponent() == 0x7FFF)
    Fail(kTarget, "failure value not finite and unsigned: " + shown);
  x87::FpuState state;
  x87::ResetFpu(state, 0x037F);
  // Equality passes, because a mantissa of 64 nines can round up to 10^64 itself.
  if (x87::FpuCompare(state, value, call.ten_to_64) == x87::FpuOrder::kGreater) {
    Fail(kTarget, "failure value above 10^64: " + shown);
  }
  if (RunCatchingFaults(kProgramControlWord, &StoreBody, &call) != 0) {
    Fail(kTarget, "storing the failure value faults: " + shown);
  }
}

}  // namespace

int CheckParse(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string shown = Hex(data, size);

  const console::ParsedInteger got = console::ParseInteger(text);
  const console::ParsedInteger want = ReferenceInteger(text);
  // Values are compared only when the reference accepts the text; for a rejected text, agreeing on
  // validity is enough.
  if (got.valid != want.valid || (want.valid && got.value != want.value)) {
    Fail(kTarget, "ParseInteger gave " + std::to_string(got.value) +
                      (got.valid ? " valid" : " invalid") + ", the reference " +
                      std::to_string(want.value) + (want.valid ? " valid" : " invalid") + ": " +
                      shown);
  }
  // Real tokens are at most 64 bytes: the bound on the failure value holds for those.
  CheckReal(text.substr(0, 64), shown);
  return 0;
}

}  // namespace repair::fuzz

REPAIR_FUZZ_TARGET(CheckParse)

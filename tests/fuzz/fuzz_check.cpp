/*
 * Sends failures to a replaceable sink and turns a fault in a body into a return value.
 * RunCatchingFaults installs handlers and a jump point; a fault goes from the unit through the
 * platform's dispatch to CatchFault, which stores its code and jumps back. All of this state is
 * global, so calls must not nest.
 */
#include "fuzz/fuzz_check.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include "platform/fault.h"
#include "runtime/float_fault.h"
#include "x87/fpu_fault.h"
#include "x87/fpu_state.h"

namespace repair::fuzz {
namespace {

void PrintAndAbort(const char* target, const std::string& what) {
  std::fprintf(stderr, "%s: %s\n", target, what.c_str());
  std::abort();
}

FailureSink g_sink = &PrintAndAbort;

sigjmp_buf g_fault_jump;
volatile std::uint32_t g_fault_code = 0;

[[noreturn]] void CatchFault(const platform::FaultRecord& fault) {
  g_fault_code = fault.code;
  siglongjmp(g_fault_jump, 1);
}

}  // namespace

void SetFailureSink(FailureSink sink) {
  g_sink = sink;
}
void Fail(const char* target, const std::string& what) {
  g_sink(target, what);
}

std::uint32_t RunCatchingFaults(std::uint16_t control, void (*body)(void*), void* context) {
  const platform::FaultHandler previous = platform::CurrentFaultHandler();
  const x87::FpuFaultHandler previous_fpu = x87::CurrentFpuFaultHandler();
  // The unit's faults reach the platform's dispatch as in the program.
  x87::SetFpuFaultHandler(&runtime::DeliverFloatFault);
  x87::ResetFpu(x87::CurrentFpu(), control);
  platform::SetFaultHandler(&CatchFault);
  g_fault_code = 0;
  // Both saved handlers are set before this point and not changed later, so they survive the jump.
  if (sigsetjmp(g_fault_jump, 0) == 0) body(context);
  platform::SetFaultHandler(previous);
  x87::SetFpuFaultHandler(previous_fpu);
  const std::uint32_t code = g_fault_code;
  // Clears what a body cut short left in the unit. The control word stays at `control`; the
  // caller's earlier one is not put back.
  x87::ResetFpu(x87::CurrentFpu(), control);
  return code;
}

std::string Hex(const std::uint8_t* data, std::size_t size) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += kDigits[data[i] >> 4];
    text += kDigits[data[i] & 0xF];
  }
  return text;
}

}  // namespace repair::fuzz

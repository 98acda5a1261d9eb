// Fails for real in the way its argument names, so the tests can watch the
// error layer report it from outside: faults raised by the processor, a fault
// of the emulated unit, and the "Runtime error" fallback before the
// translation is installed, after it is removed and without a report hook.
//   fault_program <mode> [kind pending-code]
#include <cstdlib>
#include <cstring>

#include "console/console_output.h"
#include "console/pending_io_error.h"
#include "runtime/console_mode.h"
#include "runtime/error_hooks.h"
#include "runtime/run_error.h"
#include "runtime/startup.h"
#include "x87/fpu.h"

namespace {

using namespace repair;

// The fallback tests charge this made-up address, so the message is known exactly.
constexpr std::uintptr_t kChargedAddress = 0x0040A1B4;

// Sanitizers would stop these on their own before the processor faults.
#define REPAIR_UNCHECKED __attribute__((noinline, no_sanitize("address", "undefined")))

REPAIR_UNCHECKED void WriteThroughNull() {
  // Volatile on both levels: the compiler may neither assume the pointer nor drop the store.
  volatile int* volatile target = nullptr;
  *target = 1;  // NOLINT(clang-analyzer-core.NullDereference): the fault under test
}

REPAIR_UNCHECKED int DivideByZero() {
  // A numerator of 1 would let the compiler divide without the instruction.
  volatile int numerator = 7;
  volatile int zero = 0;
  return numerator / zero;  // NOLINT(clang-analyzer-core.DivideZero): the fault under test
}

volatile int g_never = -1;

// Each frame keeps a buffer alive across the call, so the compiler can neither
// drop the frames nor turn the recursion into a loop.
[[gnu::noinline]] int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == g_never) return 0;
  return Recurse(depth + 1) + frame[0];
}

[[gnu::noinline]] void IllegalInstruction() {
// An instruction each CPU rejects as illegal (SIGILL); __builtin_trap is a
// breakpoint (SIGTRAP) on some of them.
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("ud2");
#elif defined(__aarch64__)
  asm volatile(".inst 0x00000000");  // permanently undefined
#elif defined(__arm__)
  asm volatile("udf #0");  // permanently undefined, in Arm and Thumb state
#elif defined(__powerpc__) || defined(__riscv)
  asm volatile(".long 0");  // primary opcode 0 is illegal; an all-zero word too
#elif defined(__s390x__)
  asm volatile(".short 0");  // opcode 0x00 is not assigned
#else
  __builtin_trap();
#endif
}

void FloatOverflow() {
  x87::FpuState& fpu = x87::CurrentFpu();
  x87::LoadControlWord(fpu, 0x1332);  // overflow unmasked
  const x87::Extended huge = x87::Extended::Make(false, 0x7FFE, x87::Extended::kIntegerBit);
  static_cast<void>(x87::FpuToDouble(fpu, huge));
}

void StartWithTranslation() {
  runtime::StartUp({});
  // Buffered (standard output is a pipe or a file in the tests), so the report
  // must write it out first.
  console::WriteText(console::StdOutput(), "before ");
}

}  // namespace

int main(int argc, char** argv) {
  runtime::ConsoleMode = true;
  const char* mode = argc > 1 ? argv[1] : "";

  if (std::strcmp(mode, "fallback-before") == 0 && argc > 3) {
    console::PendingIoError() = static_cast<std::int32_t>(std::strtol(argv[3], nullptr, 10));
    runtime::RaiseRunError(static_cast<runtime::RunErrorKind>(std::strtol(argv[2], nullptr, 10)),
                           kChargedAddress);
  }

  StartWithTranslation();
  if (std::strcmp(mode, "null-write") == 0) WriteThroughNull();
  if (std::strcmp(mode, "divide") == 0) return DivideByZero();
  if (std::strcmp(mode, "recurse") == 0) return Recurse(0);
  if (std::strcmp(mode, "illegal") == 0) IllegalInstruction();
  if (std::strcmp(mode, "float-overflow") == 0) FloatOverflow();
  if (std::strcmp(mode, "fault-after") == 0) {
    runtime::RemoveErrorTranslation();
    WriteThroughNull();
  }
  if (std::strcmp(mode, "unreported") == 0) {
    runtime::ReportHook = nullptr;
    runtime::RaiseRunError(runtime::RunErrorKind::kRangeError, kChargedAddress);
  }
  runtime::Terminate(0);
}

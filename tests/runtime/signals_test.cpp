#include "platform/signals.h"

#include <gtest/gtest.h>
#include <ucontext.h>

#include <cstring>

#if defined(__aarch64__)
#include <asm/sigcontext.h>
#elif defined(__powerpc64__)
#include <asm/ptrace.h>
#endif

namespace repair::platform {
namespace {

siginfo_t Info(int signal_number, int code, std::uintptr_t accessed = 0) {
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  info.si_signo = signal_number;
  info.si_code = code;
  info.si_addr = reinterpret_cast<void*>(accessed);
  return info;
}

// Faults the processor raises get their row of the fault table; the rest,
// and every signal that a process sent, a code outside it.
TEST(FaultFromSignal, CodesBySignalAndCause) {
  struct Case {
    int signal_number;
    int code;
    std::uint32_t fault;
  };
  const Case cases[] = {
      {SIGSEGV, SEGV_MAPERR, kFaultAccessViolation},
      {SIGSEGV, SEGV_ACCERR, kFaultAccessViolation},
      {SIGSEGV, SI_KERNEL, kFaultAccessViolation},
      {SIGBUS, BUS_ADRERR, kFaultAccessViolation},
      {SIGBUS, BUS_OBJERR, kFaultAccessViolation},
      {SIGFPE, FPE_INTDIV, kFaultIntZeroDivide},
      {SIGFPE, FPE_INTOVF, kFaultIntOverflow},
      {SIGILL, ILL_PRVOPC, kFaultPrivileged},
      {SIGILL, ILL_ILLOPN, kFaultIllegalInstruction},
      {SIGILL, ILL_ILLOPC, kFaultIllegalInstruction},
      {SIGBUS, BUS_ADRALN, kFaultMisalignment},
      {SIGFPE, FPE_FLTDIV, kFaultFloatTraps},
      {SIGFPE, FPE_FLTOVF, kFaultFloatTraps},
      {SIGSEGV, SI_USER, kFaultSentSignalBase + SIGSEGV},
      {SIGFPE, SI_QUEUE, kFaultSentSignalBase + SIGFPE},
      {SIGILL, SI_TKILL, kFaultSentSignalBase + SIGILL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultFromSignal(Info(c.signal_number, c.code), nullptr).code, c.fault)
        << c.signal_number << " " << c.code;
  }
}

TEST(FaultFromSignal, AccessFaultCarriesTheAccessedAddress) {
  const FaultRecord fault = FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0x1234), nullptr);
  EXPECT_EQ(fault.parameter_count, 2U);
  EXPECT_EQ(fault.parameters[0], 0U);  // nothing says it was a write
  EXPECT_EQ(fault.parameters[1], 0x1234U);
  EXPECT_EQ(fault.address, 0U);
}

// Each CPU's context as its kernel fills it for a fault: the instruction's
// address, and the write bit of an access fault where the CPU has one.
void SetInstruction(ucontext_t& context, std::uintptr_t address) {
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RIP] = static_cast<greg_t>(address);
#elif defined(__i386__)
  context.uc_mcontext.gregs[REG_EIP] = static_cast<greg_t>(address);
#elif defined(__aarch64__)
  context.uc_mcontext.pc = address;
#elif defined(__arm__)
  context.uc_mcontext.arm_pc = address;
#elif defined(__powerpc64__)
  context.uc_mcontext.gp_regs[PT_NIP] = address;
#elif defined(__s390x__)
  context.uc_mcontext.psw.addr = address;
#elif defined(__riscv)
  context.uc_mcontext.__gregs[REG_PC] = address;
#else
#error "no instruction address for this CPU"
#endif
}

// False where the frame cannot say which access it was.
bool SetAccess(ucontext_t& context, bool write) {
#if defined(__x86_64__) || defined(__i386__)
  // User mode, page not present; bit 1 for a write.
  context.uc_mcontext.gregs[REG_ERR] = write ? 6 : 4;
  return true;
#elif defined(__aarch64__)
  // A data abort from user mode (class 0x24), WnR in bit 6, as the first record.
  auto* record = reinterpret_cast<esr_context*>(context.uc_mcontext.__reserved);
  record->head.magic = ESR_MAGIC;
  record->head.size = sizeof *record;
  record->esr = (std::uint64_t{0x24} << 26) | (write ? 1U << 6 : 0U);
  return true;
#elif defined(__arm__)
  // A translation fault's status, WnR in bit 11.
  context.uc_mcontext.error_code = 0x7 | (write ? 1UL << 11 : 0);
  return true;
#elif defined(__powerpc64__)
  // A data storage interrupt; DSISR's store bit.
  context.uc_mcontext.gp_regs[PT_TRAP] = 0x300;
  context.uc_mcontext.gp_regs[PT_DSISR] = 0x40000000UL | (write ? 0x02000000UL : 0);
  return true;
#else
  static_cast<void>(context);
  static_cast<void>(write);
  return false;
#endif
}

TEST(FaultFromSignal, InstructionAndAccessFromTheContext) {
  for (const bool write : {false, true}) {
    ucontext_t context;
    std::memset(&context, 0, sizeof context);
    SetInstruction(context, 0x401234);
    const bool known = SetAccess(context, write);
    const FaultRecord fault = FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0x10), &context);
    EXPECT_EQ(fault.address, 0x401234U);
    EXPECT_EQ(fault.parameters[0], known && write ? 1U : 0U) << write;
    EXPECT_EQ(fault.parameters[1], 0x10U);
  }
}

#if defined(__aarch64__)
TEST(FaultFromSignal, OnlyADataAbortSaysWrite) {
  ucontext_t context;
  std::memset(&context, 0, sizeof context);
  SetAccess(context, true);
  auto* record = reinterpret_cast<esr_context*>(context.uc_mcontext.__reserved);
  record->esr = (std::uint64_t{0x20} << 26) | (1U << 6);  // an instruction abort
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0), &context).parameters[0], 0U);
}
#elif defined(__powerpc64__)
TEST(FaultFromSignal, OnlyADataStorageInterruptSaysWrite) {
  ucontext_t context;
  std::memset(&context, 0, sizeof context);
  SetAccess(context, true);
  context.uc_mcontext.gp_regs[PT_TRAP] = 0x400;  // an instruction storage interrupt
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0), &context).parameters[0], 0U);
}
#endif

// SIGILL and SIGFPE are charged to the instruction that raised them.
TEST(FaultFromSignal, TrapChargedToItsInstruction) {
  ucontext_t context;
  std::memset(&context, 0, sizeof context);
#if defined(__s390x__)
  // The PSW is already past the instruction; si_addr names it.
  SetInstruction(context, 0x401238);
#else
  SetInstruction(context, 0x401234);
#endif
  EXPECT_EQ(FaultFromSignal(Info(SIGILL, ILL_ILLOPC, 0x401234), &context).address, 0x401234U);
  EXPECT_EQ(FaultFromSignal(Info(SIGFPE, FPE_INTDIV, 0x401234), &context).address, 0x401234U);
  // Sent by the kernel, with no trap and no address: where the context stood.
  const std::uintptr_t stood = FaultFromSignal(Info(SIGSEGV, SI_USER), &context).address;
  EXPECT_NE(stood, 0U);
  EXPECT_EQ(FaultFromSignal(Info(SIGFPE, SI_KERNEL), &context).address, stood);
  EXPECT_EQ(FaultFromSignal(Info(SIGILL, SI_KERNEL), &context).address, stood);
}

TEST(FaultFromSignal, AccessAtOrJustBelowTheMainStackIsAStackOverflow) {
  RecordMainStack();
  const StackRegion stack = MainStackRegion();
  ASSERT_NE(stack.high, 0U);
  int local = 0;
  const auto inside = reinterpret_cast<std::uintptr_t>(&local);
  ASSERT_GE(inside, stack.low);
  ASSERT_LT(inside, stack.high);
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, stack.low - 8), nullptr).code,
            kFaultStackOverflow);
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_ACCERR, stack.low + 64), nullptr).code,
            kFaultStackOverflow);
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0), nullptr).code, kFaultAccessViolation);
  EXPECT_EQ(FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, stack.high), nullptr).code,
            kFaultAccessViolation);
}

}  // namespace
}  // namespace repair::platform

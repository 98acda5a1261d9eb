#include "platform/signals.h"

#include <gtest/gtest.h>
#include <ucontext.h>

#include <cstring>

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

TEST(FaultFromSignal, CodesOfTheFaultTable) {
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
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultFromSignal(Info(c.signal_number, c.code), nullptr).code, c.fault)
        << c.signal_number << " " << c.code;
  }
}

TEST(FaultFromSignal, CodesOutsideTheTable) {
  struct Case {
    int signal_number;
    int code;
    std::uint32_t fault;
  };
  const Case cases[] = {
      {SIGILL, ILL_ILLOPN, kFaultIllegalInstruction},
      {SIGILL, ILL_ILLOPC, kFaultIllegalInstruction},
      {SIGBUS, BUS_ADRALN, kFaultMisalignment},
      {SIGFPE, FPE_FLTDIV, kFaultFloatTraps},
      {SIGFPE, FPE_FLTOVF, kFaultFloatTraps},
      // Sent by a process, not raised by the processor.
      {SIGSEGV, SI_USER, kFaultSentSignalBase + SIGSEGV},
      {SIGFPE, SI_QUEUE, kFaultSentSignalBase + SIGFPE},
      {SIGILL, SI_TKILL, kFaultSentSignalBase + SIGILL},
  };
  for (const Case& c : cases) {
    const std::uint32_t code = FaultFromSignal(Info(c.signal_number, c.code), nullptr).code;
    EXPECT_EQ(code, c.fault) << c.signal_number << " " << c.code;
  }
}

TEST(FaultFromSignal, AccessFaultCarriesTheAccessedAddress) {
  const FaultRecord fault = FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0x1234), nullptr);
  EXPECT_EQ(fault.parameter_count, 2U);
  EXPECT_EQ(fault.parameters[0], 0U);  // nothing says it was a write
  EXPECT_EQ(fault.parameters[1], 0x1234U);
  EXPECT_EQ(fault.address, 0U);
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FaultFromSignal, WriteBitAndInstructionFromTheContext) {
  ucontext_t context;
  std::memset(&context, 0, sizeof context);
#if defined(__x86_64__)
  context.uc_mcontext.gregs[REG_RIP] = 0x401234;
#else
  context.uc_mcontext.gregs[REG_EIP] = 0x401234;
#endif
  context.uc_mcontext.gregs[REG_ERR] = 6;  // user-mode write to a page not present
  FaultRecord fault = FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0), &context);
  EXPECT_EQ(fault.address, 0x401234U);
  EXPECT_EQ(fault.parameters[0], 1U);
  context.uc_mcontext.gregs[REG_ERR] = 4;  // user-mode read
  fault = FaultFromSignal(Info(SIGSEGV, SEGV_MAPERR, 0), &context);
  EXPECT_EQ(fault.parameters[0], 0U);
}
#endif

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

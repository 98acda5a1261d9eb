#include "platform/signals.h"

#include <sys/resource.h>
#include <ucontext.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#if defined(__aarch64__)
#include <asm/sigcontext.h>
#elif defined(__powerpc64__)
#include <asm/ptrace.h>
#endif

namespace repair::platform {
namespace {

// Room for the whole report path: a 1024-byte report, a few 256-byte texts and
// the module lookup, with ample margin for sanitizer-sized frames.
constexpr std::size_t kAltStackSize = std::size_t{64} * 1024;
alignas(16) unsigned char g_alt_stack[kAltStackSize];

StackRegion g_stack;

// A stack that hits its limit faults just below the lowest address it may
// reach; the kernel keeps a guard gap of 256 pages there, so 1 MiB covers it.
constexpr std::uintptr_t kBelowStackSlack = std::uintptr_t{1} << 20;
// The stack's top lies above the frame of start-up by the environment, the
// arguments and the loader's records: far less than this.
constexpr std::uintptr_t kAboveStartUp = std::uintptr_t{1} << 20;

bool InMainStack(std::uintptr_t accessed) {
  if (g_stack.high == 0) return false;
  const std::uintptr_t low = g_stack.low > kBelowStackSlack ? g_stack.low - kBelowStackSlack : 0;
  return accessed >= low && accessed < g_stack.high;
}

// Whether the faulting access was a write; false where the CPU or the kernel
// does not say (s390x and riscv64 pass nothing in the signal frame; qemu-user
// leaves the syndrome out on arm64, armhf and ppc64el).
bool AccessWasWrite(const void* ucontext) {
  if (ucontext == nullptr) return false;
  const auto* context = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__) || defined(__i386__)
  // The page-fault error code: bit 1 is set for a write.
  return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  // The kernel leaves the exception syndrome in a record of the reserved area.
  const unsigned char* reserved =
      reinterpret_cast<const unsigned char*>(context->uc_mcontext.__reserved);
  std::size_t at = 0;
  while (at + sizeof(_aarch64_ctx) <= sizeof context->uc_mcontext.__reserved) {
    const auto* head = reinterpret_cast<const _aarch64_ctx*>(reserved + at);
    if (head->magic == 0 || head->size == 0) break;
    if (head->magic == ESR_MAGIC) {
      const std::uint64_t esr = reinterpret_cast<const esr_context*>(head)->esr;
      const std::uint64_t exception_class = esr >> 26;
      // Data aborts (0x24 from a lower level, 0x25 from the same): bit 6 is WnR.
      return (exception_class == 0x24 || exception_class == 0x25) && (esr & (1U << 6)) != 0;
    }
    at += head->size;
  }
  return false;
#elif defined(__arm__)
  // The fault status register of the data abort: bit 11 is WnR (ARMv6 and later).
  return (context->uc_mcontext.error_code & (1UL << 11)) != 0;
#elif defined(__powerpc64__)
  // A data storage interrupt (trap 0x300) leaves DSISR in the frame; its
  // 0x02000000 bit is set for a store.
  const unsigned long* registers = context->uc_mcontext.gp_regs;
  return (registers[PT_TRAP] & ~0xFUL) == 0x300 && (registers[PT_DSISR] & 0x02000000UL) != 0;
#else
  static_cast<void>(context);
  return false;
#endif
}

// The address of the faulting instruction; 0 on a CPU not listed.
std::uintptr_t InstructionAddress(const void* ucontext) {
  if (ucontext == nullptr) return 0;
  const auto* context = static_cast<const ucontext_t*>(ucontext);
#if defined(__x86_64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#elif defined(__arm__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.arm_pc);
#elif defined(__powerpc64__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.gp_regs[PT_NIP]);
#elif defined(__s390x__)
  return static_cast<std::uintptr_t>(context->uc_mcontext.psw.addr);
#elif defined(__riscv) && __riscv_xlen == 64
  return static_cast<std::uintptr_t>(context->uc_mcontext.__gregs[REG_PC]);
#else
  static_cast<void>(context);
  return 0;
#endif
}

// The instruction that raised SIGILL or SIGFPE. On s390x these exceptions
// leave the PSW after the instruction; si_addr names the instruction itself,
// as the context's address does on the other CPUs. A signal the kernel sent
// without a trap (SI_KERNEL) names none: the PSW is where it came.
void ChargeTrappingInstruction([[maybe_unused]] const siginfo_t& info,
                               [[maybe_unused]] FaultRecord& fault) {
#if defined(__s390x__)
  if (info.si_addr != nullptr) fault.address = reinterpret_cast<std::uintptr_t>(info.si_addr);
#endif
}

// The fault signals: each blocks the others while its handler runs, and a
// report blocks them all, so that a run has one report.
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void FaultSignalSet(sigset_t* set) {
  sigemptyset(set);
  for (const int signal_number : kFaultSignals) sigaddset(set, signal_number);
}

void OnFaultSignal(int, siginfo_t* info, void* ucontext) {
  const FaultRecord fault = FaultFromSignal(*info, ucontext);
  if (HoldFault(fault)) return;
  DeliverFault(fault);
}

}  // namespace

FaultRecord FaultFromSignal(const siginfo_t& info, const void* ucontext) {
  FaultRecord fault;
  fault.address = InstructionAddress(ucontext);
  const std::uint32_t sent = kFaultSentSignalBase + static_cast<std::uint32_t>(info.si_signo);
  // kill(), raise() and sigqueue() give codes of 0 and below: no fault happened.
  if (info.si_code <= 0) {
    fault.code = sent;
    return fault;
  }
  const auto access = [&](std::uint32_t code) {
    const auto accessed = reinterpret_cast<std::uintptr_t>(info.si_addr);
    fault.code = code;
    fault.parameter_count = 2;
    fault.parameters[0] = AccessWasWrite(ucontext) ? 1 : 0;
    fault.parameters[1] = accessed;
  };
  switch (info.si_signo) {
    case SIGSEGV: {
      const auto accessed = reinterpret_cast<std::uintptr_t>(info.si_addr);
      access(InMainStack(accessed) ? kFaultStackOverflow : kFaultAccessViolation);
      break;
    }
    case SIGBUS:
      if (info.si_code == BUS_ADRALN) {
        fault.code = kFaultMisalignment;
      } else {
        access(kFaultAccessViolation);
      }
      break;
    case SIGFPE:
      fault.code = info.si_code == FPE_INTDIV   ? kFaultIntZeroDivide
                   : info.si_code == FPE_INTOVF ? kFaultIntOverflow
                                                : kFaultFloatTraps;
      ChargeTrappingInstruction(info, fault);
      break;
    case SIGILL:
      fault.code = info.si_code == ILL_PRVOPC ? kFaultPrivileged : kFaultIllegalInstruction;
      ChargeTrappingInstruction(info, fault);
      break;
    default:
      fault.code = sent;
      break;
  }
  return fault;
}

StackRegion MainStackRegion() {
  return g_stack;
}

void RecordMainStack() {
  // From where start-up runs, not from /proc/self/maps (which
  // pthread_getattr_np reads): the program opens no files. The stack lies
  // below this frame and may grow to the limit; the few pages above it that
  // hold the environment are never the place of a fault.
  int here = 0;
  const auto high = reinterpret_cast<std::uintptr_t>(&here);
  rlimit limit{};
  if (getrlimit(RLIMIT_STACK, &limit) != 0) return;
  // An unlimited stack is taken to reach half the space below it, which
  // still tells an access near address 0 from a stack overflow.
  const std::uintptr_t reach =
      limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > high / 2 ? high / 2 : limit.rlim_cur;
  g_stack.low = high - reach;
  g_stack.high = high < UINTPTR_MAX - kAboveStartUp ? high + kAboveStartUp : UINTPTR_MAX;
}

void BlockFaultSignals() {
  sigset_t set;
  FaultSignalSet(&set);
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

void InstallSignalHandlers() {
  RecordMainStack();

  stack_t alternate{};
  alternate.ss_sp = g_alt_stack;
  alternate.ss_size = sizeof g_alt_stack;
  sigaltstack(&alternate, nullptr);

  struct sigaction action {};
  action.sa_sigaction = &OnFaultSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  FaultSignalSet(&action.sa_mask);
  for (const int signal_number : kFaultSignals) sigaction(signal_number, &action, nullptr);

  // A write to a closed pipe or past a file-size limit then fails with an
  // error number instead of ending the process.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace repair::platform

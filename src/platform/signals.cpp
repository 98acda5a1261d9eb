#include "platform/signals.h"

#include <pthread.h>
#include <ucontext.h>

#include <cstddef>
#include <initializer_list>

#if defined(__aarch64__)
#include <asm/sigcontext.h>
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

bool InMainStack(std::uintptr_t accessed) {
  if (g_stack.high == 0) return false;
  const std::uintptr_t low = g_stack.low > kBelowStackSlack ? g_stack.low - kBelowStackSlack : 0;
  return accessed >= low && accessed < g_stack.high;
}

// Whether the faulting access was a write; false where the CPU does not say.
bool AccessWasWrite(const void* ucontext) {
  if (ucontext == nullptr) return false;
#if defined(__x86_64__) || defined(__i386__)
  // The page-fault error code: bit 1 is set for a write.
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  return (context->uc_mcontext.gregs[REG_ERR] & 2) != 0;
#elif defined(__aarch64__)
  // The kernel leaves the exception syndrome in a record of the reserved area.
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  const unsigned char* reserved = reinterpret_cast<const unsigned char*>(context->uc_mcontext.__reserved);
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
#else
  return false;
#endif
}

std::uintptr_t InstructionAddress(const void* ucontext) {
  if (ucontext == nullptr) return 0;
#if defined(__x86_64__)
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  return static_cast<std::uintptr_t>(context->uc_mcontext.gregs[REG_EIP]);
#elif defined(__aarch64__)
  const auto* context = static_cast<const ucontext_t*>(ucontext);
  return static_cast<std::uintptr_t>(context->uc_mcontext.pc);
#else
  return 0;
#endif
}

void OnFaultSignal(int, siginfo_t* info, void* ucontext) {
  DeliverFault(FaultFromSignal(*info, ucontext));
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
      break;
    case SIGILL:
      fault.code = info.si_code == ILL_PRVOPC ? kFaultPrivileged : kFaultIllegalInstruction;
      break;
    default: fault.code = sent; break;
  }
  return fault;
}

StackRegion MainStackRegion() { return g_stack; }

void RecordMainStack() {
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    g_stack.low = reinterpret_cast<std::uintptr_t>(low);
    g_stack.high = g_stack.low + size;
  }
  pthread_attr_destroy(&attributes);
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
  sigemptyset(&action.sa_mask);
  for (const int signal_number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    sigaction(signal_number, &action, nullptr);
  }

  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
}

}  // namespace repair::platform

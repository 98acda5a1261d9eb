#include "platform/fault.h"

#include <csignal>
#include <cstdlib>

#include <atomic>

namespace repair::platform {
namespace {

FaultHandler g_handler = nullptr;

// Written by the signal handler as well as the thread it interrupts; the
// fences keep the compiler from moving the thread's own stores across them.
volatile std::sig_atomic_t g_holding = 0;
volatile std::sig_atomic_t g_held = 0;
FaultRecord g_held_fault;

[[noreturn]] void DeliverHeldFault() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  const FaultRecord fault = g_held_fault;
  g_held = 0;
  g_holding = 0;
  DeliverFault(fault);
}

}  // namespace

void SetFaultHandler(FaultHandler handler) {
  g_handler = handler;
}
FaultHandler CurrentFaultHandler() {
  return g_handler;
}

void DeliverFault(const FaultRecord& fault) {
  if (g_handler != nullptr) g_handler(fault);
  std::abort();
}

void HoldFaults() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_holding = 1;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

void ReleaseFaults() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_holding = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (g_held != 0) DeliverHeldFault();
}

bool HoldFault(const FaultRecord& fault) {
  if (g_holding == 0) return false;
  if (g_held != 0) DeliverHeldFault();
  g_held_fault = fault;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_held = 1;
  return true;
}

}  // namespace repair::platform

// A fault signal that arrives while bytes are being handed to the kernel
// waits until the write returns; a second one does not wait; one that comes
// outside a write is delivered at once. The signals are sent by the process
// to itself from inside a stand-in write, as another process could send them.
#include <gtest/gtest.h>
#include <signal.h>

#include <csetjmp>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "platform/signals.h"
#include "platform/std_io.h"
#include "platform/system_calls.h"

namespace repair::platform {
namespace {

sigjmp_buf g_caught;
std::uint32_t g_code = 0;
int g_calls_when_delivered = -1;

// The write under test: one byte a call, with a signal sent during chosen calls.
int g_calls = 0;
std::vector<int> g_signal_at;  // the signal sent during call i + 1; 0 for none
std::string g_written;

ssize_t SignallingWrite(int, const void* data, std::size_t) {
  ++g_calls;
  g_written += *static_cast<const char*>(data);
  const std::size_t call = static_cast<std::size_t>(g_calls - 1);
  if (call < g_signal_at.size() && g_signal_at[call] != 0) raise(g_signal_at[call]);
  return 1;
}

[[noreturn]] void Catch(const FaultRecord& fault) {
  g_code = fault.code;
  g_calls_when_delivered = g_calls;
  siglongjmp(g_caught, 1);
}

class FaultHold : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_handler_ = CurrentFaultHandler();
    SetFaultHandler(&Catch);
    InstallSignalHandlers();
    ActiveSystemCalls().write = &SignallingWrite;
    g_code = 0;
    g_calls_when_delivered = -1;
  }
  void TearDown() override {
    ActiveSystemCalls() = RealSystemCalls();
    SetFaultHandler(previous_handler_);
  }

  // Writes "abc" (three calls); true when WriteBytes returned, false when a
  // fault was delivered first.
  static bool WriteThree(std::vector<int> signal_at) {
    g_signal_at = std::move(signal_at);
    g_calls = 0;
    g_written.clear();
    // The mask is saved: the handler leaves with the fault signals blocked.
    if (sigsetjmp(g_caught, 1) != 0) return false;
    std::uint32_t written = 0;
    WriteBytes(1, "abc", 3, &written);
    return true;
  }

 private:
  FaultHandler previous_handler_ = nullptr;
};

constexpr std::uint32_t Sent(int signal_number) {
  return kFaultSentSignalBase + static_cast<std::uint32_t>(signal_number);
}

TEST_F(FaultHold, SignalDuringAWriteWaitsUntilEveryByteIsHandedOver) {
  EXPECT_FALSE(WriteThree({SIGSEGV}));
  EXPECT_EQ(g_code, Sent(SIGSEGV));
  EXPECT_EQ(g_calls_when_delivered, 3);
  EXPECT_EQ(g_written, "abc");
}

// A second signal ends the wait: the first is delivered, in the middle of the write.
TEST_F(FaultHold, SecondSignalDeliversTheWaitingOneAtOnce) {
  EXPECT_FALSE(WriteThree({SIGBUS, SIGSEGV}));
  EXPECT_EQ(g_code, Sent(SIGBUS));
  EXPECT_EQ(g_calls_when_delivered, 2);
}

TEST_F(FaultHold, SignalOutsideAWriteIsDeliveredAtOnce) {
  ASSERT_TRUE(WriteThree({}));
  g_signal_at.clear();
  if (sigsetjmp(g_caught, 1) == 0) {
    raise(SIGILL);
    ADD_FAILURE() << "not delivered";
  }
  EXPECT_EQ(g_code, Sent(SIGILL));
  // And the write after it holds again.
  EXPECT_FALSE(WriteThree({0, SIGFPE}));
  EXPECT_EQ(g_code, Sent(SIGFPE));
  EXPECT_EQ(g_calls_when_delivered, 3);
}

}  // namespace
}  // namespace repair::platform

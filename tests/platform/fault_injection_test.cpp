// The standard I/O layer over the fake platform: errno translation, retries of
// EINTR and EAGAIN, short writes, handles and kinds; and the real calls for the
// waits a fake cannot show.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "platform/std_io.h"
#include "platform/system_calls.h"
#include "support/fault_injection.h"

namespace repair::platform {
namespace {

constexpr Handle kIn = 0;
constexpr Handle kOut = 1;

// Two expected numbers per errno, because the direction can matter: EPIPE reads as 109 but writes
// as 232.
struct TranslationCase {
  int error;
  std::uint32_t on_read;
  std::uint32_t on_write;
};
// ENXIO stands for every errno without a row: it passes through unchanged.

TEST(FakePlatformErrors, FailedCallsGiveTheOldPlatformsNumbers) {
  const TranslationCase cases[] = {
      {ENOENT, 2, 2},     {EMFILE, 4, 4},        {ENFILE, 4, 4},    {EACCES, 5, 5},
      {EPERM, 5, 5},      {EBADF, 6, 6},         {ENOMEM, 8, 8},    {EINVAL, 87, 87},
      {ENOSPC, 112, 112}, {EFBIG, 112, 112},     {EPIPE, 109, 232}, {EIO, 1117, 1117},
      {EISDIR, 21, 21},   {ENXIO, ENXIO, ENXIO},
  };
  FakePlatform fake;
  for (const TranslationCase& c : cases) {
    // The faults below are set for call 1, so each case has to start from a fresh fake; otherwise
    // calls and settings of the case before would still count.
    fake.Clear();
    fake.Stdin().fault = {1, c.error, false};
    fake.Stdout().fault = {1, c.error, false};
    std::uint8_t buffer[8];
    // 99 is a stale value no call could give here. Finding 0 afterwards proves that the failing
    // call itself set the count.
    std::uint32_t moved = 99;
    EXPECT_FALSE(ReadBytes(kIn, buffer, sizeof buffer, &moved)) << c.error;
    EXPECT_EQ(moved, 0U);
    EXPECT_EQ(LastError(), c.on_read) << "read, errno " << c.error;
    moved = 99;
    EXPECT_FALSE(WriteBytes(kOut, "ab", 2, &moved)) << c.error;
    EXPECT_EQ(moved, 0U);
    EXPECT_EQ(LastError(), c.on_write) << "write, errno " << c.error;
    EXPECT_TRUE(fake.Stdout().output.empty());
  }
}

TEST(FakePlatformErrors, FailureOnceThenTheCallsSucceedAgain) {
  FakePlatform fake;
  fake.Stdin().input = "abcdef";
  fake.Stdin().max_chunk = 2;
  // The second call fails, and the false makes it fail just that once. The reads therefore go
  // "ab", EIO, "cd": the failed call takes nothing from the input, so the third read continues
  // where the first stopped.
  fake.Stdin().fault = {2, EIO, false};
  std::uint8_t buffer[8];
  std::uint32_t received = 0;
  EXPECT_TRUE(ReadBytes(kIn, buffer, sizeof buffer, &received));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "ab");
  EXPECT_FALSE(ReadBytes(kIn, buffer, sizeof buffer, &received));
  EXPECT_TRUE(ReadBytes(kIn, buffer, sizeof buffer, &received));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "cd");
}

TEST(FakePlatformErrors, PersistentFailureKeepsFailing) {
  FakePlatform fake;
  // With true the fault holds from call 2 onwards, so the first write goes through and the five in
  // the loop fail.
  fake.Stdout().fault = {2, ENOSPC, true};
  std::uint32_t written = 0;
  EXPECT_TRUE(WriteBytes(kOut, "ab", 2, &written));
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(WriteBytes(kOut, "cd", 2, &written));
    EXPECT_EQ(LastError(), 112U);
  }
  EXPECT_EQ(fake.Stdout().output, "ab");
  // One success and five failures make 6 calls. A full disk is reported at once; a retry inside
  // WriteBytes would raise this number.
  EXPECT_EQ(fake.Stdout().calls, 6U);
}

TEST(FakePlatformRetries, InterruptedCallsAreRepeated) {
  FakePlatform fake;
  fake.Stdin().input = "42";
  // The first call on each descriptor is interrupted, so each operation needs two calls: the
  // interrupted one and its repeat. The caller sees a plain success with the full count.
  fake.Stdin().interrupt_at = 1;
  fake.Stdout().interrupt_at = 1;
  std::uint8_t buffer[8];
  std::uint32_t moved = 0;
  ASSERT_TRUE(ReadBytes(kIn, buffer, sizeof buffer, &moved));
  EXPECT_EQ(moved, 2U);
  EXPECT_EQ(fake.Stdin().calls, 2U);
  ASSERT_TRUE(WriteBytes(kOut, "N: ", 3, &moved));
  EXPECT_EQ(moved, 3U);
  EXPECT_EQ(fake.Stdout().output, "N: ");
  EXPECT_EQ(fake.Stdout().calls, 2U);
  // EINTR is repeated straight away. Waiting in poll is kept for EAGAIN, which the next test
  // covers.
  EXPECT_EQ(fake.Stdin().polls + fake.Stdout().polls, 0U);
}

TEST(FakePlatformRetries, WouldBlockWaitsForReadinessThenRepeats) {
  FakePlatform fake;
  // One byte, not the literal "7": GCC 12 for 32-bit Arm warns falsely of an
  // overlapping copy (-Wrestrict) in the string assignment from a literal.
  fake.Stdin().input = std::string(1, '7');
  // The first call on each side would block. The layer has to poll once for readiness and then
  // repeat the call, without showing the caller an error.
  fake.Stdin().would_block_at = 1;
  fake.Stdout().would_block_at = 1;
  std::uint8_t buffer[8];
  std::uint32_t moved = 0;
  ASSERT_TRUE(ReadBytes(kIn, buffer, sizeof buffer, &moved));
  EXPECT_EQ(moved, 1U);
  EXPECT_EQ(fake.Stdin().polls, 1U);
  ASSERT_TRUE(WriteBytes(kOut, "a:", 2, &moved));
  EXPECT_EQ(fake.Stdout().polls, 1U);
  EXPECT_EQ(fake.Stdout().output, "a:");
}

TEST(FakePlatformRetries, ShortWritesAreFollowedByTheRest) {
  FakePlatform fake;
  // Ten bytes at three a call go out as 3 + 3 + 3 + 1, which gives the 4 calls expected below. The
  // count handed back is the sum, not the size of the last piece.
  fake.Stdout().max_chunk = 3;
  std::uint32_t written = 0;
  ASSERT_TRUE(WriteBytes(kOut, "1.00 2.00 ", 10, &written));
  EXPECT_EQ(written, 10U);
  EXPECT_EQ(fake.Stdout().output, "1.00 2.00 ");
  EXPECT_EQ(fake.Stdout().calls, 4U);
}

// A write that answers 0 for bytes it was given makes no progress: a failure
// (29, the device took nothing), not a success and not a loop.
TEST(FakePlatformRetries, WriteThatTakesNothingFails) {
  FakePlatform fake;
  // The replacement is stored as a plain function pointer, so the lambda can't capture; a static
  // local is reachable without a capture. It is set to 0 separately because a static keeps its
  // value if the test is run again in the same process.
  static int calls = 0;
  calls = 0;
  ActiveSystemCalls().write = [](int, const void*, std::size_t count) -> ssize_t {
    ++calls;
    // The first call takes 10 / 2 = 5 bytes and the second takes none.
    return calls == 1 ? static_cast<ssize_t>(count / 2) : 0;
  };
  std::uint32_t written = 0;
  EXPECT_FALSE(WriteBytes(kOut, "1.00 2.00 ", 10, &written));
  // The count still tells how much went out before the failure, so a false result does not mean
  // that nothing was written.
  EXPECT_EQ(written, 5U);
  EXPECT_EQ(LastError(), 29U);
  EXPECT_EQ(calls, 2);
}

// A disk that fills in the middle of a write: the rest fails, with its error.
TEST(FakePlatformRetries, ShortWriteThenFullDiskFails) {
  FakePlatform fake;
  // The first call takes the 6 bytes that fit, and the call for the other 4 fails with 112.
  fake.Stdout().capacity = 6;
  std::uint32_t written = 0;
  EXPECT_FALSE(WriteBytes(kOut, "1.00 2.00 ", 10, &written));
  EXPECT_EQ(written, 6U);
  EXPECT_EQ(LastError(), 112U);
  EXPECT_EQ(fake.Stdout().output, "1.00 2");
}

TEST(FakePlatformRetries, OneByteAtATimeReadsAndEndOfFile) {
  FakePlatform fake;
  fake.Stdin().input = "12";
  fake.Stdin().max_chunk = 1;
  std::uint8_t buffer[128];
  std::uint32_t received = 0;
  std::string got;
  // End of input is a successful read of 0 bytes, not a failure, so both conditions are needed:
  // the first stops on an error, the second at the end.
  while (ReadBytes(kIn, buffer, sizeof buffer, &received) && received > 0) {
    EXPECT_EQ(received, 1U);
    got.append(reinterpret_cast<char*>(buffer), received);
  }
  EXPECT_EQ(got, "12");
  // One call each for "1" and "2", and a third that finds the end. A read returns as soon as it
  // has something and does not go on to fill the 128 bytes.
  EXPECT_EQ(fake.Stdin().calls, 3U);
}

TEST(FakePlatformRetries, FullOutputFailsWithItsError) {
  FakePlatform fake;
  fake.Stdout().capacity = 4;
  // Replaces the error given once the capacity is used up. After "abc" one byte of room is left,
  // so "def" puts out "d" and then fails with EPIPE, which is 232 for a write.
  fake.Stdout().capacity_error = EPIPE;
  std::uint32_t written = 0;
  ASSERT_TRUE(WriteBytes(kOut, "abc", 3, &written));
  EXPECT_FALSE(WriteBytes(kOut, "def", 3, &written));
  EXPECT_EQ(written, 1U);
  EXPECT_EQ(LastError(), 232U);
  EXPECT_EQ(fake.Stdout().output, "abcd");
}

TEST(FakePlatformHandles, ClosedDescriptorsAndKinds) {
  FakePlatform fake;
  fake.Stdin().open = false;
  EXPECT_EQ(StdHandle(kStdInput), kInvalidHandle);
  EXPECT_EQ(StdHandle(kStdOutput), 1);
  EXPECT_EQ(StdHandle(kStdError), 2);
  // The argument is one of the kStd constants, not a descriptor number, so 0 is rejected and does
  // not mean standard input.
  EXPECT_EQ(StdHandle(0), kInvalidHandle);
  EXPECT_EQ(FileKindOf(0), FileKind::kUnknown);

  const struct {
    mode_t mode;
    FileKind kind;
  } kinds[] = {{S_IFCHR, FileKind::kChar}, {S_IFIFO, FileKind::kPipe}, {S_IFSOCK, FileKind::kPipe},
               {S_IFREG, FileKind::kDisk}, {S_IFDIR, FileKind::kDisk}, {S_IFBLK, FileKind::kDisk}};
  // Sockets count as pipes, and directories and block devices as disks. The mode is printed in
  // octal on failure, the usual form for S_IF values.
  for (const auto& k : kinds) {
    fake.Stdout().kind = k.mode;
    EXPECT_EQ(FileKindOf(1), k.kind) << std::oct << k.mode;
  }
  // The descriptor still has the last kind of the loop, yet a failing fstat has to win over it and
  // give kUnknown.
  fake.Stdout().fstat_error = EIO;
  EXPECT_EQ(FileKindOf(1), FileKind::kUnknown);
}

TEST(FakePlatformHandles, DestroyingTheFakeBringsTheRealCallsBack) {
  {
    FakePlatform fake;
    // Shows that the fake had really replaced the table; without this the comparisons after the
    // block would hold even if nothing was ever swapped.
    EXPECT_NE(ActiveSystemCalls().read, RealSystemCalls().read);
  }
  const SystemCalls& active = ActiveSystemCalls();
  const SystemCalls& real = RealSystemCalls();
  EXPECT_EQ(active.read, real.read);
  EXPECT_EQ(active.write, real.write);
  EXPECT_EQ(active.fstat, real.fstat);
  EXPECT_EQ(active.get_descriptor_flags, real.get_descriptor_flags);
  EXPECT_EQ(active.poll, real.poll);
}

// A real non-blocking pipe: the read must wait for the writer, not fail with EAGAIN.
TEST(RealCalls, NonBlockingReadWaitsForTheWriter) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // Just the read end is made non-blocking. While the pipe is empty, a read on it gives EAGAIN,
  // the case under test.
  ASSERT_EQ(fcntl(fds[0], F_SETFL, O_NONBLOCK), 0);
  std::thread writer([&] {
    // The delay lets the main thread reach its read while the pipe is still empty. Without it the
    // data could already be there and the wait would go untested.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(write(fds[1], "5\r\n", 3), 3);
  });
  std::uint8_t buffer[128];
  std::uint32_t received = 0;
  EXPECT_TRUE(ReadBytes(fds[0], buffer, sizeof buffer, &received));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), received), "5\r\n");
  // The writer uses fds by reference, so it has to finish before the descriptors are closed and
  // the array goes out of scope.
  writer.join();
  close(fds[0]);
  close(fds[1]);
}

// A real pipe whose reader is gone: an error number, not a SIGPIPE death.
TEST(RealCalls, WriteToAPipeWithoutReaderFailsWithNoData) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // With its one read end closed, the pipe answers a write with EPIPE and raises SIGPIPE.
  close(fds[0]);
  struct sigaction ignore {
  }, previous{};
  // The default action of SIGPIPE ends the process. Ignored, the signal is dropped and write
  // returns EPIPE, which WriteBytes can turn into 232.
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGPIPE, &ignore, &previous), 0);
  std::uint32_t written = 0;
  EXPECT_FALSE(WriteBytes(fds[1], "x", 1, &written));
  EXPECT_EQ(LastError(), 232U);
  // Signal dispositions belong to the whole process, so the earlier one is put back for the tests
  // that follow.
  sigaction(SIGPIPE, &previous, nullptr);
  close(fds[1]);
}

}  // namespace
}  // namespace repair::platform

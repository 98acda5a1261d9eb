#include "console/console_input.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/parse_real.h"
#include "console/pending_io_error.h"
#include "fpu_fixture.h"
#include "platform/error_numbers.h"
#include "platform/system_calls.h"

namespace repair::console {
namespace {

using x87::Extended;

constexpr Extended X(std::uint16_t sign_exponent, std::uint64_t significand) {
  return Extended{significand, sign_exponent};
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Bytes waiting in a pipe that nobody has read yet.
int Waiting(int fd) {
  int count = -1;
  EXPECT_EQ(ioctl(fd, FIONREAD, &count), 0);
  return count;
}

class ConsoleInputTest : public testing::FpuTest {
 protected:
  void SetUp() override {
    testing::FpuTest::SetUp();
    PendingIoError() = 0;
    ASSERT_EQ(pipe(fds_), 0);
    input_.open = true;  // bound directly to the pipe instead of descriptor 0
    input_.handle = fds_[0];
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
    PendingIoError() = 0;
    testing::FpuTest::TearDown();
  }
  // Feeds bytes and, unless more are to come, ends the input.
  void Feed(std::string_view bytes, bool last = true) {
    WriteAll(fds_[1], bytes);
    if (last) {
      close(fds_[1]);
      fds_[1] = -1;
    }
  }

  int fds_[2] = {-1, -1};
  ConsoleInput input_;
};

TEST_F(ConsoleInputTest, RefillsReadAtMost128BytesAndOnlyWhenTheBufferIsEmpty) {
  Feed(std::string(300, 'a'));
  EXPECT_EQ(NextInputChar(input_), 'a');
  EXPECT_EQ(input_.end, 128U);
  EXPECT_EQ(Waiting(fds_[0]), 172);
  for (int i = 1; i < 128; ++i) ASSERT_EQ(NextInputChar(input_), 'a');
  EXPECT_EQ(Waiting(fds_[0]), 172);  // all 128 delivered, still no second read
  EXPECT_EQ(NextInputChar(input_), 'a');
  EXPECT_EQ(Waiting(fds_[0]), 44);
  for (int i = 1; i < 172; ++i) ASSERT_EQ(NextInputChar(input_), 'a');
  EXPECT_EQ(input_.end, 44U);  // the last refill takes what the one read gave
  EXPECT_EQ(NextInputChar(input_), kEndOfInput);
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, ARefillTakesWhatOneReadDeliversWithoutWaitingForMore) {
  Feed("12 ", /*last=*/false);  // the writer stays open: a second read would block
  EXPECT_EQ(ReadInteger(input_), 12);
  EXPECT_EQ(input_.end, 3U);
  EXPECT_EQ(NextInputChar(input_), ' ');  // the delimiter stayed unread
}

TEST_F(ConsoleInputTest, EndOfFileByteInTheDataEndsTheInputForEver) {
  Feed(std::string("12") + '\x1A' + "34\n", /*last=*/false);
  EXPECT_EQ(ReadInteger(input_), 12);
  Feed("56\n");  // waits in the pipe: any further read would take it
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NextInputChar(input_), kEndOfInput);
  EXPECT_EQ(ReadInteger(input_), 0);
  EXPECT_EQ(ReadReal(input_), X(0, 0));
  SkipLine(input_);
  EXPECT_EQ(input_.position, 2U);  // the 0x1A is never consumed
  EXPECT_EQ(Waiting(fds_[0]), 3);  // and the platform is not read again
  EXPECT_EQ(PendingIoError(), 0);
}

TEST(ConsoleInputFile, AZeroByteReadIsTheFinalEndOfInput) {
  char path[] = "/tmp/console_input_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  unlink(path);
  WriteAll(fd, "7");
  ASSERT_EQ(lseek(fd, 0, SEEK_SET), 0);
  ConsoleInput input;
  input.open = true;
  input.handle = fd;
  PendingIoError() = 0;

  EXPECT_EQ(NextInputChar(input), '7');
  EXPECT_EQ(NextInputChar(input), kEndOfInput);
  EXPECT_EQ(input.buffer[0], 0x1A);
  EXPECT_EQ(input.end, 1U);
  WriteAll(fd, "8");  // the file grows, but the end of input stays final
  ASSERT_EQ(lseek(fd, 1, SEEK_SET), 1);
  EXPECT_EQ(NextInputChar(input), kEndOfInput);
  EXPECT_EQ(ReadInteger(input), 0);
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), 1);  // nothing was read from the file
  EXPECT_EQ(PendingIoError(), 0);
  close(fd);
}

TEST_F(ConsoleInputTest, EndOfInputBeforeATokenStoresNoCode) {
  Feed("3");
  EXPECT_EQ(ReadInteger(input_), 3);
  EXPECT_EQ(ReadReal(input_), X(0, 0));  // +0
  EXPECT_EQ(ReadReal(input_), X(0, 0));
  EXPECT_EQ(ReadInteger(input_), 0);
  SkipLine(input_);
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, EndOfInputInsideATokenEndsTheToken) {
  Feed(" \t-2.5");
  EXPECT_EQ(ReadReal(input_), X(0xC000, 0xA000000000000000ULL));
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, ATokenMaySpanTwoRefills) {
  Feed(std::string(126, ' ') + "12345 ");
  EXPECT_EQ(ReadInteger(input_), 12345);
}

TEST_F(ConsoleInputTest, CountLineWithBlanksAndLineEnds) {
  Feed("  \t\r\n\r\n  42  17\r\n9");
  EXPECT_EQ(ReadInteger(input_), 42);
  EXPECT_EQ(input_.buffer[input_.position], ' ');  // the blank after "42" stays unread
  SkipLine(input_);                                // blanks, "17" and CR LF
  EXPECT_EQ(ReadInteger(input_), 9);
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, ACarriageReturnAloneEndsNoLine) {
  Feed("5\r6\n7\n");
  EXPECT_EQ(ReadInteger(input_), 5);
  SkipLine(input_);  // CR, "6" and LF
  EXPECT_EQ(ReadInteger(input_), 7);
  SkipLine(input_);
  EXPECT_EQ(NextInputChar(input_), kEndOfInput);
}

TEST_F(ConsoleInputTest, ControlBytesAreSkippedLikeBlanks) {
  Feed(std::string("\0\x01\x08\x1F 5\x0B\x7F", 8) + std::string("\x1E"
                                                                "6\0",
                                                                3));
  EXPECT_EQ(ReadInteger(input_), 5);
  EXPECT_EQ(ReadInteger(input_), 0);  // 0x7F is above 0x20: a token byte
  EXPECT_EQ(PendingIoError(), kIoInvalidNumber);
  PendingIoError() = 0;
  EXPECT_EQ(ReadInteger(input_), 6);
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, IntegerTokenStopsAt32Bytes) {
  Feed(std::string(33, '0') + "7\r\n");
  EXPECT_EQ(ReadInteger(input_), 0);  // 32 zeros
  EXPECT_EQ(ReadInteger(input_), 7);  // "07" began the next token
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, RealTokenStopsAt64Bytes) {
  const std::string first(64, '1');
  Feed(first + "234567 ");
  EXPECT_EQ(ReadReal(input_), ParseReal(first).value);
  EXPECT_EQ(ReadReal(input_), X(0x4010, 0xE511C00000000000ULL));  // 234567
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleInputTest, HighBytesInsideATokenMakeItInvalid) {
  Feed("12\xB0 1.5\xFF 8");
  ReadInteger(input_);
  EXPECT_EQ(PendingIoError(), kIoInvalidNumber);
  PendingIoError() = 0;
  EXPECT_EQ(ReadReal(input_), X(0x4002, 0xF000000000000000ULL));  // 15: unscaled mantissa
  EXPECT_EQ(PendingIoError(), kIoInvalidNumber);
  EXPECT_EQ(ReadInteger(input_), 8);  // the reads go on while a code is pending
}

TEST_F(ConsoleInputTest, InvalidTokensKeepTheirDelimiter) {
  Feed("-12.5x\n3");
  EXPECT_EQ(ReadReal(input_), X(0x4005, 0xFA00000000000000ULL));  // 125
  EXPECT_EQ(PendingIoError(), kIoInvalidNumber);
  EXPECT_EQ(NextInputChar(input_), '\n');
}

TEST(ConsoleInputFailure, AFailedRefillStoresTheErrorAndTheNextReadTriesAgain) {
  const int dir = open("/tmp", O_RDONLY | O_DIRECTORY);
  ASSERT_GE(dir, 0);
  ConsoleInput input;
  input.open = true;
  input.handle = dir;
  PendingIoError() = 0;

  EXPECT_EQ(NextInputChar(input), kEndOfInput);
  EXPECT_EQ(PendingIoError(), EISDIR);  // no old-platform number for it: passes through
  EXPECT_EQ(input.end, 0U);
  PendingIoError() = 0;
  EXPECT_EQ(ReadInteger(input), 0);
  EXPECT_EQ(PendingIoError(), EISDIR);  // read again, failed again
  EXPECT_TRUE(input.open);

  // The same handle now on readable data: the next read refills.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  WriteAll(fds[1], "41 ");
  ASSERT_EQ(dup2(fds[0], dir), dir);
  EXPECT_EQ(ReadInteger(input), 41);
  close(fds[0]);
  close(fds[1]);
  close(dir);
  PendingIoError() = 0;
}

// A platform whose reads follow a script, one step per call, so that each
// read is counted and failures can be chosen.
struct ReadStep {
  std::string_view data;
  int error;  // 0: deliver data; otherwise fail with this errno
};

class ScriptedReadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script_ = {};
    calls_ = 0;
    PendingIoError() = 0;
    platform::ActiveSystemCalls().read = &ScriptedRead;
    input_.open = true;
    input_.handle = 0;
  }
  void TearDown() override {
    platform::ActiveSystemCalls() = platform::RealSystemCalls();
    PendingIoError() = 0;
  }
  static ssize_t ScriptedRead(int, void* buffer, std::size_t count) {
    if (calls_ >= script_.size()) {
      ADD_FAILURE() << "read beyond the script";
      return 0;
    }
    const ReadStep step = script_[calls_++];
    if (step.error != 0) {
      errno = step.error;
      return -1;
    }
    const std::size_t n = step.data.size() < count ? step.data.size() : count;
    std::memcpy(buffer, step.data.data(), n);
    return static_cast<ssize_t>(n);
  }

  static inline std::vector<ReadStep> script_;
  static inline std::size_t calls_ = 0;
  ConsoleInput input_;
};

TEST_F(ScriptedReadTest, ABrokenPipeIsTheFinalEndOfInput) {
  script_ = {{"4 ", 0}, {"", EPIPE}};
  EXPECT_EQ(ReadInteger(input_), 4);
  EXPECT_EQ(ReadInteger(input_), 0);
  EXPECT_EQ(calls_, 2U);
  SkipLine(input_);
  EXPECT_EQ(NextInputChar(input_), kEndOfInput);
  EXPECT_EQ(calls_, 2U);  // never read again
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ScriptedReadTest, OtherFailuresStoreTheTranslatedNumberAndReadAgain) {
  script_ = {{"", EIO}, {"", EBADF}, {"1", 0}, {"", EIO}};
  EXPECT_EQ(ReadInteger(input_), 0);
  EXPECT_EQ(PendingIoError(), static_cast<std::int32_t>(platform::kErrorIoDevice));
  EXPECT_EQ(ReadReal(input_), X(0, 0));
  EXPECT_EQ(PendingIoError(), static_cast<std::int32_t>(platform::kErrorInvalidHandle));
  PendingIoError() = 0;
  // A failure inside a token ends it; the token so far is converted and valid.
  EXPECT_EQ(ReadInteger(input_), 1);
  EXPECT_EQ(PendingIoError(), static_cast<std::int32_t>(platform::kErrorIoDevice));
  EXPECT_EQ(calls_, 4U);
}

// Descriptor 0 is the process's own; these run in a child that may rebind it.
bool StandardInputNotOpenGives104OnEveryRead() {
  close(0);
  ConsoleInput input;
  bool ok = true;
  for (int i = 0; i < 3; ++i) {
    PendingIoError() = 0;
    ok = ok && NextInputChar(input) == kEndOfInput && PendingIoError() == kIoInputNotOpen;
  }
  PendingIoError() = 0;
  ok = ok && ReadInteger(input) == 0 && PendingIoError() == kIoInputNotOpen && !input.open;
  // Every read tries to open again.
  int fds[2];
  if (pipe(fds) != 0 || fds[0] != 0) return false;  // the lowest free descriptor is 0
  const char data[] = "6\n";
  ok = ok && write(fds[1], data, 2) == 2;
  PendingIoError() = 0;
  ok = ok && ReadInteger(input) == 6 && PendingIoError() == 0 && input.open;
  return ok;
}

TEST(ConsoleInputStandardHandle, NotOpenStores104OnEveryRead) {
  EXPECT_EXIT(std::_Exit(StandardInputNotOpenGives104OnEveryRead() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

bool OpensOnDescriptorZeroAndCloseLeavesItOpen() {
  int fds[2];
  if (pipe(fds) != 0 || dup2(fds[0], 0) != 0) return false;
  const char data[] = "  -7 9\n";
  if (write(fds[1], data, 7) != 7) return false;
  ConsoleInput& input = StdInput();
  MarkInputClosed(input);
  PendingIoError() = 0;
  bool ok = ReadInteger(input) == -7 && input.open && input.handle == 0;
  CloseInput(input);
  ok = ok && !input.open && PendingIoError() == 0 && fcntl(0, F_GETFD) >= 0;
  CloseInput(input);  // closing a closed channel is harmless too
  return ok && PendingIoError() == 0;
}

TEST(ConsoleInputStandardHandle, OpensOnDescriptorZeroAndCloseReleasesNothing) {
  EXPECT_EXIT(std::_Exit(OpensOnDescriptorZeroAndCloseLeavesItOpen() ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace repair::console

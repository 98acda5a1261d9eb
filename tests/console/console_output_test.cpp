#include "console/console_output.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/pending_io_error.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::console {
namespace {

// A sequenced-packet socket keeps the boundary of every write, so each record
// read back is one platform write of the channel.
class WriteRecorder {
 public:
  WriteRecorder() {
    int ends[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
    reader_ = ends[0];
    writer_ = ends[1];
  }
  ~WriteRecorder() {
    close(reader_);
    if (writer_ >= 0) close(writer_);
  }
  WriteRecorder(const WriteRecorder&) = delete;
  WriteRecorder& operator=(const WriteRecorder&) = delete;

  platform::Handle handle() const { return writer_; }
  void CloseReader() {
    close(reader_);
    reader_ = -1;
  }

  // The writes that arrived since the last call, one string each.
  std::vector<std::string> Writes() {
    std::vector<std::string> writes;
    char record[4096];
    for (;;) {
      const ssize_t n = recv(reader_, record, sizeof record, MSG_DONTWAIT);
      if (n <= 0) break;
      writes.emplace_back(record, static_cast<std::size_t>(n));
    }
    return writes;
  }

 private:
  int reader_ = -1;
  int writer_ = -1;
};

std::string Repeat(char c, std::size_t count) {
  return std::string(count, c);
}

std::string Buffered(const ConsoleOutput& output) {
  return std::string(reinterpret_cast<const char*>(output.buffer), output.fill);
}

class ConsoleOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Writes to a socket whose reader is gone must fail with an error number.
    std::signal(SIGPIPE, SIG_IGN);
    PendingIoError() = 0;
    Attach(recorder_.handle(), false);
  }

  void Attach(platform::Handle handle, bool char_device) {
    output_.open = true;
    output_.handle = handle;
    output_.char_device = char_device;
  }

  WriteRecorder recorder_;
  ConsoleOutput output_;
};

TEST_F(ConsoleOutputTest, RedirectedOutputWaitsForAFullBuffer) {
  WriteText(output_, "N: ");
  EndWrite(output_);
  WriteText(output_, "a:");
  WriteLineEnd(output_);
  EXPECT_TRUE(recorder_.Writes().empty());

  const std::string rest = Repeat('x', kOutputBufferSize - 7);
  WriteText(output_, rest);
  // Filled exactly by an append: pushed at once, in one write.
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{"N: a:\r\n" + rest});
  EXPECT_EQ(output_.fill, 0U);
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleOutputTest, AppendCrossingTheMarkKeepsOrder) {
  const std::string head = Repeat('h', 100);
  WriteText(output_, head);
  std::string text;
  for (int i = 0; i < 300; ++i) text += static_cast<char>('A' + i % 26);
  WriteText(output_, text);

  const std::vector<std::string> writes = recorder_.Writes();
  ASSERT_EQ(writes.size(), 3U);
  EXPECT_EQ(writes[0], head + text.substr(0, 28));
  EXPECT_EQ(writes[1], text.substr(28, 128));
  EXPECT_EQ(writes[2], text.substr(156, 128));
  EXPECT_EQ(Buffered(output_), text.substr(284));

  FlushOutput(output_);
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{text.substr(284)});
}

TEST_F(ConsoleOutputTest, WriteCharLeavesAFullBufferUntilTheNextByte) {
  const std::string head = Repeat('1', kOutputBufferSize - 1);
  WriteText(output_, head);
  WriteChar(output_, ' ');
  EndWrite(output_);
  EXPECT_TRUE(recorder_.Writes().empty());
  EXPECT_EQ(output_.fill, kOutputBufferSize);

  WriteChar(output_, '2');
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{head + " "});
  EXPECT_EQ(Buffered(output_), "2");
}

TEST_F(ConsoleOutputTest, AFullBufferIsPushedByTheNextText) {
  WriteText(output_, Repeat('1', kOutputBufferSize - 1));
  WriteChar(output_, ' ');
  WriteText(output_, "2.00");
  const std::vector<std::string> writes = recorder_.Writes();
  ASSERT_EQ(writes.size(), 1U);
  EXPECT_EQ(writes[0].size(), kOutputBufferSize);
  EXPECT_EQ(Buffered(output_), "2.00");
}

TEST_F(ConsoleOutputTest, CharacterDevicePushesEveryStatement) {
  Attach(recorder_.handle(), true);
  WriteText(output_, "N: ");
  EXPECT_TRUE(recorder_.Writes().empty());
  EndWrite(output_);
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{"N: "});

  WriteText(output_, "a:");
  WriteLineEnd(output_);
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{"a:\r\n"});

  // A statement longer than the buffer: one write per fill, then the rest.
  WriteText(output_, Repeat('v', 200));
  WriteChar(output_, ' ');
  EndWrite(output_);
  EXPECT_EQ(recorder_.Writes(),
            (std::vector<std::string>{Repeat('v', 128), Repeat('v', 72) + " "}));

  // Nothing buffered: no write at all.
  EndWrite(output_);
  EXPECT_TRUE(recorder_.Writes().empty());
}

TEST_F(ConsoleOutputTest, LeadingBlanksComeFirst) {
  WriteText(output_, "ab", 200);
  WriteText(output_, "cd", 1);
  WriteText(output_, "ef", -5);
  FlushOutput(output_);
  std::string all;
  for (const std::string& write : recorder_.Writes()) all += write;
  EXPECT_EQ(all, Repeat(' ', 198) + "abcdef");
}

TEST_F(ConsoleOutputTest, FailedPushLosesTheBufferAndLaterWritesGoOn) {
  const std::string head = Repeat('h', 100);
  WriteText(output_, head);
  recorder_.CloseReader();
  WriteText(output_, Repeat('t', 60));
  EXPECT_EQ(PendingIoError(), 232);
  // The 100 buffered bytes and the 32 bytes after the mark are gone.
  EXPECT_EQ(output_.fill, 0U);
  EXPECT_TRUE(output_.open);

  WriteRecorder next;
  Attach(next.handle(), false);
  PendingIoError() = 0;
  WriteText(output_, "after");
  FlushOutput(output_);
  EXPECT_EQ(next.Writes(), std::vector<std::string>{"after"});
  EXPECT_EQ(PendingIoError(), 0);
}

TEST_F(ConsoleOutputTest, FailedPushOfWriteCharDropsTheByte) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Attach(full, false);
  WriteText(output_, Repeat('x', kOutputBufferSize - 1));
  WriteChar(output_, ' ');
  EXPECT_EQ(PendingIoError(), 0);
  WriteChar(output_, 'y');
  EXPECT_EQ(PendingIoError(), 112);
  EXPECT_EQ(output_.fill, 0U);

  // A failed push at the end of a statement and at a flush is recorded too.
  PendingIoError() = 0;
  Attach(full, true);
  WriteText(output_, "z");
  EndWrite(output_);
  EXPECT_EQ(PendingIoError(), 112);
  PendingIoError() = 0;
  WriteText(output_, "z");
  FlushOutput(output_);
  EXPECT_EQ(PendingIoError(), 112);
  close(full);
}

TEST_F(ConsoleOutputTest, PendingCodeStopsLeadingBlanksAfterAPieceOf64) {
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  Attach(full, false);
  // The second piece of 64 fills the buffer, whose push fails: no more blanks.
  WriteText(output_, "xy", 300);
  EXPECT_EQ(PendingIoError(), 112);
  EXPECT_EQ(Buffered(output_), "xy");
  close(full);

  // A code already pending stops them after the first piece.
  Attach(recorder_.handle(), false);
  output_.fill = 0;
  PendingIoError() = 106;
  WriteText(output_, "z", 100);
  EXPECT_EQ(Buffered(output_), Repeat(' ', 64) + "z");
}

TEST_F(ConsoleOutputTest, CloseOutputWritesOutAndKeepsTheChannel) {
  WriteText(output_, "1.00 ");
  CloseOutput(output_);
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{"1.00 "});
  EXPECT_TRUE(output_.open);
  EXPECT_GE(fcntl(static_cast<int>(output_.handle), F_GETFD), 0);
  WriteText(output_, "more");
  CloseOutput(output_);
  EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{"more"});
}

TEST_F(ConsoleOutputTest, ClosedChannelIsNeitherPushedNorOpenedByEndOrFlush) {
  Attach(recorder_.handle(), true);
  output_.buffer[0] = 'x';
  output_.fill = 1;
  output_.open = false;
  EndWrite(output_);
  FlushOutput(output_);
  CloseOutput(output_);
  EXPECT_TRUE(recorder_.Writes().empty());
  EXPECT_FALSE(output_.open);
  EXPECT_EQ(PendingIoError(), 0);

  MarkOutputClosed(output_);
  EXPECT_FALSE(output_.open);
  EXPECT_EQ(output_.fill, 0U);
}

TEST_F(ConsoleOutputTest, WriteFixedAboveWidth255PutsTheExtraBlanksFirst) {
  x87::FpuState& fpu = x87::CurrentFpu();
  const x87::FpuState saved = fpu;
  x87::ResetFpu(fpu, 0x1332);
  // 123.456
  WriteFixed(output_, x87::FpuFromDouble(fpu, 0x405EDD2F1A9FBE77ULL), 300, 2);
  WriteFixed(output_, x87::FpuFromDouble(fpu, 0x3FF0000000000000ULL), 256, 2);
  fpu = saved;
  FlushOutput(output_);
  std::string all;
  for (const std::string& write : recorder_.Writes()) all += write;
  EXPECT_EQ(all, Repeat(' ', 294) + "123.46" + Repeat(' ', 252) + "1.00");
}

// Formatted in place (the precision flag already raised) or not, a number's
// text goes in as any text: one that fills the buffer is pushed at once and
// the rest follows; a push that fails drops the rest.
TEST_F(ConsoleOutputTest, WriteFixedAtTheBufferEndFollowsTheAppendRules) {
  x87::FpuState& fpu = x87::CurrentFpu();
  const x87::FpuState saved = fpu;
  x87::ResetFpu(fpu, 0x1332);
  const x87::Extended value = x87::FpuFromDouble(fpu, std::bit_cast<std::uint64_t>(1234567.891));
  const std::string text = "  1234567.89";
  for (const bool raised : {false, true}) {
    for (std::uint32_t head = 100; head <= kOutputBufferSize; ++head) {
      output_.fill = 0;
      WriteText(output_, Repeat('h', std::min(head, kOutputBufferSize - 1)));
      if (head == kOutputBufferSize) WriteChar(output_, 'h');
      fpu.status = raised ? x87::kExPrecision : 0;
      WriteFixed(output_, value, 12, 2);
      const std::string all = Repeat('h', head) + text;
      if (all.size() >= kOutputBufferSize) {
        EXPECT_EQ(recorder_.Writes(), std::vector<std::string>{all.substr(0, kOutputBufferSize)})
            << head << " " << raised;
        EXPECT_EQ(Buffered(output_), all.substr(kOutputBufferSize)) << head << " " << raised;
      } else {
        EXPECT_TRUE(recorder_.Writes().empty()) << head << " " << raised;
        EXPECT_EQ(Buffered(output_), all) << head << " " << raised;
      }
    }
  }
  EXPECT_EQ(PendingIoError(), 0);

  recorder_.CloseReader();
  for (const bool raised : {false, true}) {
    PendingIoError() = 0;
    output_.fill = 0;
    WriteText(output_, Repeat('h', 120));
    fpu.status = raised ? x87::kExPrecision : 0;
    WriteFixed(output_, value, 12, 2);
    EXPECT_NE(PendingIoError(), 0) << raised;
    EXPECT_EQ(output_.fill, 0U) << raised;
  }
  PendingIoError() = 0;
  fpu = saved;
}

// A value's statement written in place, where that is allowed, against its
// three operations on a twin channel: WriteFixed of the widened double,
// WriteChar and EndWrite. From every fill, the buffer's end most often, on a
// character device or not, with pushes that fail now and then, with the
// precision flag raised or not: the same writes, buffered bytes, code and
// flags. A statement declined leaves channel and unit as they were.
TEST_F(ConsoleOutputTest, ValueStatementInPlaceGivesItsThreeOperations) {
  x87::FpuState& fpu = x87::CurrentFpu();
  const x87::FpuState saved = fpu;
  const int full = open("/dev/full", O_WRONLY);
  ASSERT_GE(full, 0);
  WriteRecorder twin_recorder;
  ConsoleOutput twin;
  std::mt19937_64 random(20261224);
  const auto below = [&](std::uint64_t bound) { return random() % bound; };
  std::uint8_t head[kOutputBufferSize];
  int in_place = 0;
  constexpr int kRounds = 200000;
  for (int n = 0; n < kRounds; ++n) {
    std::uint64_t bits = 0;
    switch (below(4)) {
      case 0:  // any pattern; subnormals, zeros, infinities and NaNs often
        bits = random();
        switch (below(4)) {
          case 0:
            bits &= 0x800FFFFFFFFFFFFFULL;
            break;
          case 1:
            bits &= 0x8000000000000001ULL;
            break;
          case 2:
            bits |= 0x7FF0000000000000ULL;
            break;
          default:
            break;
        }
        break;
      case 1: {  // k/8 and neighbours: ties at the second decimal
        const double v = static_cast<double>(below(std::uint64_t{1} << 30)) / 8;
        bits = std::bit_cast<std::uint64_t>(v) + below(3) - 1;
        break;
      }
      default:  // 2^-12 to 2^50, around the direct form's ends
        bits = ((0x3F3ULL + below(62)) << 52) | (random() >> 12);
        break;
    }
    if (below(2) == 0) bits |= std::uint64_t{1} << 63;
    // NaNs quiet, as no cell holds a signalling one (its widening would fault).
    if (((bits >> 52) & 0x7FF) == 0x7FF && (bits << 12) != 0) bits |= std::uint64_t{1} << 51;
    const std::uint32_t fill = below(2) == 0
                                   ? static_cast<std::uint32_t>(below(kOutputBufferSize + 1))
                                   : kOutputBufferSize - static_cast<std::uint32_t>(below(20));
    const bool char_device = below(4) == 0;
    const bool failing = below(16) == 0;
    const std::int32_t width = below(8) == 0 ? static_cast<std::int32_t>(below(24)) : 0;
    const std::int32_t decimals = below(8) == 0 ? static_cast<std::int32_t>(below(7)) - 1 : 2;
    const std::uint16_t status = below(4) == 0 ? 0 : x87::kExPrecision;
    for (std::uint8_t& byte : head) byte = static_cast<std::uint8_t>('a' + below(26));

    const auto start = [&](ConsoleOutput& channel, WriteRecorder& recorder) {
      channel.open = true;
      channel.char_device = char_device;
      channel.handle = failing ? full : recorder.handle();
      channel.fill = fill;
      std::memcpy(channel.buffer, head, fill);
      x87::ResetFpu(fpu, 0x1332);
      fpu.status = status;
      PendingIoError() = 0;
    };
    const auto three_operations = [&](ConsoleOutput& channel) {
      WriteFixed(channel, x87::FpuFromDouble(fpu, bits), width, decimals);
      WriteChar(channel, ' ');
      EndWrite(channel);
    };

    start(output_, recorder_);
    const InPlaceStatement taken =
        InPlaceStatementsAllowed(output_, fpu)
            ? WriteFixedStatementInPlace(output_, bits, width, decimals, ' ')
            : InPlaceStatement::kNotTaken;
    if (taken != InPlaceStatement::kNotTaken) {
      ++in_place;
      // Only a statement that pushed can have recorded a code.
      if (taken == InPlaceStatement::kBuffered) {
        ASSERT_TRUE(recorder_.Writes().empty() && PendingIoError() == 0) << bits;
      }
    } else {
      ASSERT_EQ(Buffered(output_), std::string(reinterpret_cast<const char*>(head), fill)) << bits;
      ASSERT_EQ(fpu.status, status) << bits;
      ASSERT_TRUE(recorder_.Writes().empty()) << bits;
      three_operations(output_);
    }
    const std::uint16_t got_status = fpu.status;
    const std::int32_t got_code = PendingIoError();

    start(twin, twin_recorder);
    three_operations(twin);
    const std::string what = std::to_string(bits) + " fill " + std::to_string(fill) +
                             (char_device ? " console" : "") + (failing ? " failing" : "") +
                             " width " + std::to_string(width) + " decimals " +
                             std::to_string(decimals);
    const std::vector<std::string> twin_writes = twin_recorder.Writes();
    ASSERT_EQ(recorder_.Writes(), twin_writes) << what;
    ASSERT_EQ(Buffered(output_), Buffered(twin)) << what;
    ASSERT_EQ(got_code, PendingIoError()) << what;
    ASSERT_EQ(got_status, fpu.status) << what;

    // The driver's statements give the same, and their check is due after
    // every statement that could have recorded a code.
    const std::string twin_buffered = Buffered(twin);
    start(twin, twin_recorder);
    ValueStatements statements(twin, fpu);
    statements.Write(bits, width, decimals, ' ');
    ASSERT_EQ(twin_recorder.Writes(), twin_writes) << what;
    ASSERT_EQ(Buffered(twin), twin_buffered) << what;
    ASSERT_EQ(PendingIoError(), got_code) << what;
    ASSERT_EQ(fpu.status, got_status) << what;
    if (!statements.CheckDue()) {
      ASSERT_TRUE(twin_writes.empty() && got_code == 0) << what;
    }
  }
  // The driver's statement is nearly always taken in place.
  EXPECT_GT(in_place, kRounds / 2);
  PendingIoError() = 0;
  fpu = saved;
  close(full);
}

// Only an open channel, with the precision flag masked and raised, takes
// statements in place.
TEST_F(ConsoleOutputTest, ValueStatementsInPlaceNeedAnOpenChannelAndTheFlag) {
  x87::FpuState fpu;
  for (const std::uint16_t control : {std::uint16_t{0x1332}, std::uint16_t{0x1312}}) {
    for (const std::uint16_t status : {std::uint16_t{0}, x87::kExPrecision}) {
      for (const bool open : {false, true}) {
        x87::ResetFpu(fpu, control);
        fpu.status = status;
        output_.open = open;
        EXPECT_EQ(InPlaceStatementsAllowed(output_, fpu), open && control == 0x1332 && status != 0)
            << control << " " << status << " " << open;
      }
    }
  }
}

// Runs `body` in a child whose descriptor 1 is set up by `prepare`; the child's
// exit status is the test's verdict (0 passes, otherwise the failed step).
int RunInChild(void (*prepare)(), int (*body)()) {
  const pid_t child = fork();
  if (child == 0) {
    prepare();
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

TEST(ConsoleOutputOpening, NoStandardOutputRecords105AndRetries) {
  const int verdict =
      RunInChild([] { close(1); },
                 [] {
                   ConsoleOutput output;
                   PendingIoError() = 0;
                   WriteText(output, "N: ");
                   if (PendingIoError() != kIoOutputNotOpen) return 1;
                   if (output.open || output.fill != 0) return 2;
                   PendingIoError() = 0;
                   EndWrite(output);
                   FlushOutput(output);
                   if (PendingIoError() != 0 || output.open) return 3;
                   WriteChar(output, 'x');
                   WriteLineEnd(output);
                   if (PendingIoError() != kIoOutputNotOpen || output.fill != 0) return 4;

                   // Once there is a standard output, the next write opens it.
                   int ends[2];
                   if (pipe(ends) != 0) return 5;
                   // The pipe may have taken descriptor 1 itself: keep its ends above 2.
                   const int reader = fcntl(ends[0], F_DUPFD, 3);
                   const int writer = fcntl(ends[1], F_DUPFD, 3);
                   close(ends[0]);
                   close(ends[1]);
                   if (reader < 0 || writer < 0 || dup2(writer, 1) != 1) return 5;
                   PendingIoError() = 0;
                   WriteText(output, "N: ");
                   if (PendingIoError() != 0 || !output.open || output.char_device) return 6;
                   FlushOutput(output);
                   char got[8] = {};
                   if (read(reader, got, sizeof got) != 3 || std::string(got) != "N: ") return 7;
                   return 0;
                 });
  EXPECT_EQ(verdict, 0);
}

TEST(ConsoleOutputOpening, NullDeviceIsACharacterDevice) {
  const int verdict = RunInChild(
      [] {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
      },
      [] {
        ConsoleOutput output;
        output.fill = 5;  // opening empties the buffer
        PendingIoError() = 0;
        WriteText(output, "N: ");
        if (!output.open || !output.char_device || output.fill != 3) return 1;
        EndWrite(output);
        if (output.fill != 0 || PendingIoError() != 0) return 2;
        return 0;
      });
  EXPECT_EQ(verdict, 0);
}

}  // namespace
}  // namespace repair::console

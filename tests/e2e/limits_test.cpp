// Limits and faults of a real process: array sizes at and beyond what can be
// had, a reader that goes away, standard input that cannot be read, one huge
// line, and unusual bytes in every position of a small input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/harness.h"

namespace repair::e2e {
namespace {

bool IsReport(const RunResult& result, const std::string& class_name, const std::string& message) {
  const std::string head = "Exception " + class_name + " in module repair at ";
  const std::string tail = ".\r\n" + message + "\r\n\r\n";
  const std::string& err = result.err;
  if (err.size() != head.size() + 8 + tail.size()) return false;
  if (err.compare(0, head.size(), head) != 0 ||
      err.compare(head.size() + 8, tail.size(), tail) != 0)
    return false;
  for (std::size_t i = head.size(); i < head.size() + 8; ++i) {
    const char c = err[i];
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return result.exited && result.status == 1;
}

// What the harness cannot stage: an address-space limit, a directory as
// standard input, a reader that closes its pipe after some bytes.
struct SpecialRun {
  std::string input_file_bytes;      // standard input from a file with these bytes
  const char* input_path = nullptr;  // or this path, opened for reading (a directory, say)
  rlim_t address_space = 0;          // RLIMIT_AS of the child, 0: unchanged
  std::size_t read_then_close =
      0;  // close standard output's pipe after this many bytes, 0: read all
};

RunResult RunSpecial(const SpecialRun& special) {
  RunResult result;
  char input_name[] = "/tmp/repair_limits_XXXXXX";
  int in_fd = -1;
  if (special.input_path != nullptr) {
    in_fd = open(special.input_path, O_RDONLY);
  } else {
    in_fd = mkstemp(input_name);
    const char* data = special.input_file_bytes.data();
    std::size_t left = special.input_file_bytes.size();
    while (left > 0) {
      const ssize_t n = write(in_fd, data, left);
      if (n <= 0) break;
      data += n;
      left -= static_cast<std::size_t>(n);
    }
    lseek(in_fd, 0, SEEK_SET);
    unlink(input_name);
  }
  EXPECT_GE(in_fd, 0);
  int out_pipe[2];
  int err_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in_fd, 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd = 3; fd < 1024; ++fd) close(fd);
    signal(SIGPIPE, SIG_DFL);  // the program must ignore it itself
    if (special.address_space != 0) {
      const rlimit limit{special.address_space, special.address_space};
      setrlimit(RLIMIT_AS, &limit);
    }
    ExecProgram();
  }
  close(in_fd);
  close(out_pipe[1]);
  close(err_pipe[1]);
  int out_fd = out_pipe[0];
  int err_fd = err_pipe[0];
  // Generous: only there so that a hang fails instead of blocking the suite.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  char buffer[4096];
  while ((out_fd >= 0 || err_fd >= 0) && std::chrono::steady_clock::now() < deadline) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    if (poll(fds, 2, 1000) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      int& fd = i == 0 ? out_fd : err_fd;
      if (fd < 0 || fds[i].revents == 0) continue;
      std::size_t want = sizeof buffer;
      if (i == 0 && special.read_then_close != 0)
        want = std::min(want, special.read_then_close - result.out.size());
      const ssize_t n = read(fd, buffer, want);
      if (n > 0) (i == 0 ? result.out : result.err).append(buffer, static_cast<std::size_t>(n));
      const bool enough =
          i == 0 && special.read_then_close != 0 && result.out.size() >= special.read_then_close;
      if (n <= 0 || enough) {
        close(fd);
        fd = -1;
      }
    }
  }
  if (out_fd >= 0 || err_fd >= 0) {
    result.timed_out = true;
    kill(pid, SIGKILL);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.exited = WIFEXITED(status);
  result.status = result.exited ? WEXITSTATUS(status) : -1;
  result.signaled = WIFSIGNALED(status);
  result.signal = result.signaled ? WTERMSIG(status) : 0;
  return result;
}

TEST(Limits, ArrayLengthsAtTheEdgeOfTheByteCount) {
  struct Case {
    const char* count;
    const char* class_name;
    const char* message;
  };
  // 268435453 asks for 2^31 bytes, beyond the largest request; 268435454 has 2^28 cells.
  const Case cases[] = {
      {"268435453", "EOutOfMemory", "Out of memory."},
      {"268435454", "ERangeError", "Range check error."},
      {"2147483645", "ERangeError", "Range check error."},
      {"2147483646", "ERangeError", "Range check error."},
  };
  for (const Case& c : cases) {
    const RunResult result = RunProgram(std::string(c.count) + "\r\n1 2\r\n\r\n");
    EXPECT_TRUE(IsReport(result, c.class_name, c.message)) << c.count << ": " << Describe(result);
    EXPECT_EQ(result.out, "N: ") << c.count;
  }
}

TEST(Limits, ArrayBeyondTheAddressSpaceLimit) {
#if defined(REPAIR_UNDER_EMULATOR)
  GTEST_SKIP() << "an emulator's own address space is in the way of the limit";
#endif
  if (kSanitized)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the limit";
  SpecialRun special;
  special.input_file_bytes = "100000000\r\n1 2\r\n\r\n";  // 800 MB of cells
  special.address_space = rlim_t{256} << 20;
  const RunResult result = RunSpecial(special);
  EXPECT_TRUE(IsReport(result, "EOutOfMemory", "Out of memory.")) << Describe(result);
  EXPECT_EQ(result.out, "N: ");
}

// The pipe's reader takes the first kilobyte and goes away: the next push
// fails with a broken pipe (232), reported; the process is not killed by SIGPIPE.
TEST(Limits, ReaderThatClosesAfterTheFirstKilobyte) {
  SpecialRun special;
  special.input_file_bytes = "1000000\r\n";
  special.input_file_bytes.reserve(2100000);
  for (int i = 0; i < 1000000; ++i) special.input_file_bytes += (i % 2 != 0) ? "-1 " : "2 ";
  special.input_file_bytes += "\r\n\r\n";
  special.read_then_close = 1024;
  const RunResult result = RunSpecial(special);
  ASSERT_FALSE(result.timed_out);
  EXPECT_FALSE(result.signaled) << "signal " << result.signal;
  EXPECT_TRUE(IsReport(result, "EInOutError", "I/O error 232.")) << Describe(result);
  EXPECT_EQ(result.out.substr(0, 9), "N: a:\r\n2.");
}

TEST(Limits, StandardInputThatIsADirectory) {
  SpecialRun special;
  special.input_path = "/";
  const RunResult result = RunSpecial(special);
  // EISDIR has no number of its own on the old platform: it passes through.
  EXPECT_TRUE(IsReport(result, "EInOutError", "I/O error 21.")) << Describe(result);
  EXPECT_EQ(result.out, "N: ");
}

TEST(Limits, ATenMegabyteLineWithoutLineEnd) {
  constexpr std::size_t kSize = 10U << 20;
  {
    // Two values, then the rest of their line skipped to the end of input.
    std::string values;
    while (values.size() < kSize) values += "1 -3 ";
    const RunResult result = RunProgram("2\r\n" + values);
    EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
    EXPECT_EQ(result.out, "N: a:\r\n1.00 0.50 ");
    // All on the count's line: the values go with the rest of that line.
    const RunResult one_line = RunProgram("2 " + values);
    EXPECT_TRUE(one_line.exited && one_line.status == 0) << Describe(one_line);
    EXPECT_EQ(one_line.out, "N: a:\r\n0.00 0.00 ");
  }
  {
    // One token of ten million digits: its first 32 bytes are the count, too large.
    const RunResult result = RunProgram(std::string(kSize, '7'));
    EXPECT_TRUE(IsReport(result, "EInOutError", "Invalid numeric input."))
        << Describe(result).substr(0, 300);
    EXPECT_EQ(result.out, "N: ");
  }
  {
    // Values that come as 64-byte pieces of one long token: each piece is a real.
    const RunResult result = RunProgram("3\r\n" + std::string(kSize, '1'));
    EXPECT_TRUE(result.exited && result.status == 0) << Describe(result).substr(0, 300);
    EXPECT_EQ(result.out, "N: a:\r\n 1.1E+0063  1.1E+0063  1.1E+0063 ");
  }
}

// A model of the token rules for inputs made of digits, "-", blanks, line
// ends and the inserted byte: what the run should print and how it ends.
struct Expected {
  std::string out;
  bool invalid = false;  // ends with "Invalid numeric input."
};

Expected Model(std::string_view input) {
  const std::size_t end = std::min(input.find('\x1A'), input.size());
  std::size_t at = 0;
  const auto token = [&]() -> std::optional<std::string> {
    while (at < end && static_cast<unsigned char>(input[at]) <= 0x20) ++at;
    if (at == end) return std::nullopt;
    std::string text;
    while (at<end&& static_cast<unsigned char>(input[at])> 0x20) text += input[at++];
    return text;
  };
  const auto skip_line = [&] {
    while (at < end && input[at] != '\n') ++at;
    if (at < end) ++at;
  };
  // Our tokens are valid numbers of either kind exactly when they are [-]digits.
  const auto parse = [](const std::string& text, long* value) {
    const std::size_t digits = text[0] == '-' ? 1 : 0;
    if (digits == text.size()) return false;
    for (std::size_t i = digits; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    *value = std::strtol(text.c_str(), nullptr, 10);
    return true;
  };
  Expected expected;
  expected.out = "N: ";
  long count = 0;
  if (const auto text = token(); text && !parse(*text, &count)) {
    expected.invalid = true;
    return expected;
  }
  skip_line();
  expected.out += "a:\r\n";
  std::vector<long> halves(static_cast<std::size_t>(std::max(count, 0L)) + 2, 0);  // values times 2
  for (long i = 1; i <= count; ++i) {
    long value = 0;
    if (const auto text = token(); text && !parse(*text, &value)) {
      expected.invalid = true;
      return expected;
    }
    halves[static_cast<std::size_t>(i)] = 2 * value;
  }
  std::vector<long> result = halves;
  for (long i = 1; i <= count; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (halves[k] < 0) result[k] = (halves[k - 1] + halves[k + 1]) / 2;
  }
  for (long i = 1; i <= count; ++i) {
    const long h = result[static_cast<std::size_t>(i)];
    const long magnitude = h < 0 ? -h : h;
    char text[32];
    std::snprintf(text, sizeof text, "%s%ld.%s ", h < 0 ? "-" : "", magnitude / 2,
                  magnitude % 2 != 0 ? "50" : "00");
    expected.out += text;
  }
  return expected;
}

TEST(Limits, UnusualBytesInEveryPosition) {
  const std::string base = "2\r\n1 -3\r\n\r\n";
  ASSERT_EQ(Model(base).out, "N: a:\r\n1.00 0.50 ");
  for (const char byte : {'\x1A', '\0', '\x80', '\xFF', '\t'}) {
    for (std::size_t position = 0; position <= base.size(); ++position) {
      const std::string input = base.substr(0, position) + byte + base.substr(position);
      const Expected expected = Model(input);
      const RunResult result = RunProgram(input);
      const std::string where = "byte " + std::to_string(static_cast<unsigned char>(byte)) +
                                " at " + std::to_string(position);
      EXPECT_EQ(result.out, expected.out) << where;
      if (expected.invalid) {
        EXPECT_TRUE(IsReport(result, "EInOutError", "Invalid numeric input."))
            << where << ": " << Describe(result);
      } else {
        EXPECT_TRUE(result.exited && result.status == 0 && result.err.empty())
            << where << ": " << Describe(result);
      }
    }
  }
}

}  // namespace
}  // namespace repair::e2e

// Runs fault_program and checks what the error layer made of each failure:
// the report on standard error (class, message, offset), the "Runtime error"
// fallback on standard output, and the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/hex_pattern.h"
#include "support/linked_base.h"

namespace {

struct ProgramRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when killed by a signal
};

std::string Drain(int fd) {
  std::string text;
  char chunk[4096];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// Standard output goes to a file (so it stays buffered until the report writes
// it out), standard error to a pipe.
ProgramRun RunFaultProgram(const std::vector<std::string>& args) {
  char out_path[] = "/tmp/fault_program_out_XXXXXX";
  const int out_fd = mkstemp(out_path);
  int err[2];
  if (out_fd < 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out_fd, 1);
    dup2(err[1], 2);
    close(err[0]);
    close(err[1]);
    std::vector<const char*> argv;
#ifdef FAULT_EMULATOR
    for (const char* word : {FAULT_EMULATOR}) argv.push_back(word);
#endif
    argv.push_back(FAULT_PROGRAM);
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    execvp(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(err[1]);
  ProgramRun run;
  run.err = Drain(err[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  lseek(out_fd, 0, SEEK_SET);
  run.out = Drain(out_fd);
  close(out_fd);
  unlink(out_path);
  return run;
}

using repair::test_support::MatchHex;

// The report's shape: class and message fixed, the offset any 8 hex digits.
void ExpectReport(const ProgramRun& run, const std::string& class_name,
                  const std::string& message) {
  EXPECT_TRUE(MatchHex(run.err, "Exception " + class_name +
                                    " in module fault_program at ########.\r\n" + message +
                                    "\r\n\r\n"))
      << run.err;
  EXPECT_EQ(run.out, "before ");
  EXPECT_EQ(run.status, 1);
}

TEST(ProcessorFault, NullWriteIsAnAccessViolationInTheProgram) {
  const ProgramRun run = RunFaultProgram({"null-write"});
  // x86 always says which access faulted, s390x and riscv64 never do; on the
  // others the syndrome may be missing (as under qemu-user). Unknown reads as a read.
#if defined(__x86_64__) || defined(__i386__)
  const bool access_known = true;
#elif defined(__s390x__) || defined(__riscv)
  const bool access_known = false;
#else
  const bool access_known = run.err.find("Read of address") == std::string::npos;
#endif
  std::vector<unsigned long> fields;
  ASSERT_TRUE(
      MatchHex(run.err,
               std::string("Exception EAccessViolation in module fault_program at ########.\r\n"
                           "Access violation at address ######## in module 'fault_program'. ") +
                   (access_known ? "Write" : "Read") + " of address 00000000.\r\n\r\n",
               &fields))
      << run.err;
  // The report prints the offset in the program, the message the address itself;
  // a program that is not position-independent is loaded where it was linked.
  EXPECT_EQ(fields[1] - fields[0], repair::test_support::LinkedBase(FAULT_PROGRAM));
  EXPECT_EQ(run.out, "before ");
  EXPECT_EQ(run.status, 1);
}

TEST(ProcessorFault, IntegerDivisionByZero) {
#if !defined(__x86_64__) && !defined(__i386__) && !defined(__s390x__)
  GTEST_SKIP() << "integer division by zero does not fault on this processor";
#endif
  ExpectReport(RunFaultProgram({"divide"}), "EDivByZero", "Division by zero.");
}

TEST(ProcessorFault, UnboundedRecursionIsAStackOverflow) {
  ExpectReport(RunFaultProgram({"recurse"}), "EStackOverflow", "Stack overflow.");
}

TEST(ProcessorFault, FaultWithNoTableRowIsAnExternalException) {
  ExpectReport(RunFaultProgram({"illegal"}), "EExternalException", "External exception C000001D.");
}

TEST(EmulatedUnitFault, UnmaskedOverflowIsReportedTheSameWay) {
  ExpectReport(RunFaultProgram({"float-overflow"}), "EOverflow", "Floating point overflow.");
}

TEST(Fallback, BeforeTheTranslationIsInstalled) {
  struct Case {
    const char* kind;
    const char* pending;
    const char* text;
    int status;
  };
  const Case cases[] = {
      {"1", "0", "Runtime error 203 at 0040A1B4\r\n", 203},
      {"4", "0", "Runtime error 201 at 0040A1B4\r\n", 201},
      {"14", "0", "Runtime error 202 at 0040A1B4\r\n", 202},
      {"0", "5", "Runtime error   5 at 0040A1B4\r\n", 5},
      {"0", "106", "Runtime error 106 at 0040A1B4\r\n", 106},
      {"0", "42", "Runtime error  42 at 0040A1B4\r\n", 42},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunFaultProgram({"fallback-before", c.kind, c.pending});
    EXPECT_EQ(run.out, c.text);
    EXPECT_EQ(run.out.size(), 31U);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, c.status);
  }
}

TEST(Fallback, FaultAfterTheTranslationIsRemoved) {
  const ProgramRun run = RunFaultProgram({"fault-after"});
  // The program's own output first, then the message, charged to the fault address.
  EXPECT_TRUE(MatchHex(run.out, "before Runtime error 216 at ########\r\n")) << run.out;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 216);
}

TEST(Fallback, RaisedErrorWithoutAReportHook) {
  const ProgramRun run = RunFaultProgram({"unreported"});
  EXPECT_EQ(run.out, "before Runtime error 217 at 0040A1B4\r\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.status, 217);
}

}  // namespace

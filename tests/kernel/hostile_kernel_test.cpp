// The built program on the real kernel, in the ways a hostile environment
// treats it: fault signals injected at chosen system calls (strace), a write
// that takes nothing, a file-size limit (prlimit), no /proc (a mount
// namespace), and a program path or name that /proc would give differently.
// Where ptrace or a new mount namespace is not allowed (a build chroot, a
// container), the test says so and skips.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/hex_pattern.h"
#include "support/sandbox.h"

namespace repair::e2e {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kPiece = 128;  // a file's output goes in pushes of this size

// A count of 100 and 100 values on one line, some negative: five pieces of output.
std::string HundredValues() {
  std::string input = "100\n";
  for (int i = 0; i < 100; ++i) {
    const int value = (i * 7919) % 2001 - 600;
    input += std::to_string(value) + "." + std::to_string(i % 10) + (i % 3 == 0 ? "5 " : " ");
  }
  return input + "\n\n";
}

// Runs `command` through the shell with no input and no output; its exit
// status. The shell on purpose: these tests drive the system's own tools
// (strace, prlimit, unshare) as a user would, and every path in a command is
// one the test made itself, quoted.
int Shell(const std::string& command) {
  // NOLINTNEXTLINE(cert-env33-c)
  const int status = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Empty where strace can run the program; else why it cannot.
const std::string& StraceRefusal() {
  static const std::string why = [] {
    std::string refused = test::PtraceRefusal();
    if (refused.empty() && Shell("strace -o /dev/null true") != 0)
      refused = "strace is not installed";
    return refused;
  }();
  return why;
}

// The fault signals injected. qemu-user takes a SIGSEGV or SIGBUS that the
// kernel appears to send for a fault of its own and stops, so under an
// emulator only the other two are sent.
struct Injected {
  const char* name;
  int fallback_number;  // the "Runtime error" number once the error layer is gone
};
#ifdef REPAIR_UNDER_EMULATOR
constexpr Injected kInjected[] = {{"SIGFPE", 255}, {"SIGILL", 255}};
#else
constexpr Injected kInjected[] = {{"SIGSEGV", 216}, {"SIGBUS", 216}, {"SIGFPE", 255}};
#endif

#define REQUIRE_STRACE() \
  if (!StraceRefusal().empty()) GTEST_SKIP() << StraceRefusal()

// A temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    char name[] = "/tmp/repair-kernel-XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  // rm walks a tree deeper than PATH_MAX, which std::filesystem cannot.
  ~TempFolder() {
    if (!path_.empty()) Shell("rm -rf '" + path_.string() + "'");
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& Path() const { return path_; }

 private:
  fs::path path_;
};

// Standard output and error go to files of this folder, by name, so that
// strace can be told to touch only the program's own calls on them (a
// sanitizer's run-time makes writes of its own).
const TempFolder& Outputs() {
  static const TempFolder folder;
  return folder;
}
std::string OutPath() {
  return (Outputs().Path() / "out").string();
}
std::string ErrPath() {
  return (Outputs().Path() / "err").string();
}

RunResult RunFiles(const std::string& input, std::vector<std::string> wrapper = {},
                   const std::string& program = "") {
  RunOptions options;
  options.input = input;
  options.in = Stdin::kFile;
  options.out = Stdout::kFile;
  options.err = Stderr::kFile;
  options.out_path = OutPath();
  options.err_path = ErrPath();
  options.wrapper = std::move(wrapper);
  options.program = program;
  return RunProgram(options);
}

std::vector<std::string> Strace(std::initializer_list<std::string> injections) {
  std::vector<std::string> words = {"strace", "-o", "/dev/null", "-P", OutPath(), "-P", ErrPath()};
  for (const std::string& injection : injections) {
    words.emplace_back("-e");
    words.emplace_back(injection);
  }
  return words;
}

// Reports begin a line with "Exception ".
std::size_t CountReports(const std::string& err) {
  std::size_t n = err.rfind("Exception ", 0) == 0 ? 1 : 0;
  for (std::size_t at = err.find("\nException "); at != std::string::npos;
       at = err.find("\nException ", at + 1)) {
    ++n;
  }
  return n;
}

bool IsPrefix(const std::string& text, const std::string& of) {
  return text.size() <= of.size() && of.compare(0, text.size(), text) == 0;
}

// One report of any error and status 1, after output that the full output begins with.
void ExpectPrefixAndOneReport(const RunResult& result, const std::string& full) {
  EXPECT_TRUE(IsPrefix(result.out, full)) << Describe(result);
  EXPECT_EQ(CountReports(result.err), 1U) << Describe(result);
  EXPECT_EQ(result.err.rfind("Exception ", 0), 0U) << Describe(result);
  EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
}

class HostileKernel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    input_ = new std::string(HundredValues());
    const RunResult result = RunFiles(*input_);
    ASSERT_TRUE(result.exited && result.status == 0) << Describe(result);
    full_ = new std::string(result.out);
    ASSERT_GT(full_->size(), 4 * kPiece);
  }
  static void TearDownTestSuite() {
    delete input_;
    delete full_;
  }
  static std::size_t Pieces() { return (full_->size() + kPiece - 1) / kPiece; }

  static std::string* input_;
  static std::string* full_;
};
std::string* HostileKernel::input_ = nullptr;
std::string* HostileKernel::full_ = nullptr;

// A fault signal at the write of one piece: the piece reaches the file once,
// whatever the signal finds the channel doing, and one report follows.
TEST_F(HostileKernel, FaultSignalAtEachPushDuringTheRun) {
  REQUIRE_STRACE();
  for (std::size_t piece = 1; piece < Pieces(); ++piece) {
    for (const Injected& signal : kInjected) {
      SCOPED_TRACE(std::string(signal.name) + " at piece " + std::to_string(piece));
      const std::string injection =
          "inject=write:signal=" + std::string(signal.name) + ":when=" + std::to_string(piece);
      const RunResult result = RunFiles(*input_, Strace({injection}));
      ExpectPrefixAndOneReport(result, *full_);
      // The kernel took the piece before the signal came: none of it is lost.
      EXPECT_GE(result.out.size(), piece * kPiece) << Describe(result);
    }
  }
}

// The last piece goes out while the run ends, after the error layer is gone:
// the "Runtime error" message follows the whole output instead of a report.
TEST_F(HostileKernel, FaultSignalAtTheClosingPush) {
  REQUIRE_STRACE();
  ASSERT_NE(full_->size() % kPiece, 0U) << "the last piece must wait for the end";
  const std::string address = sizeof(void*) == 8 ? "################" : "########";
  for (const Injected& signal : kInjected) {
    SCOPED_TRACE(signal.name);
    const std::string injection =
        "inject=write:signal=" + std::string(signal.name) + ":when=" + std::to_string(Pieces());
    const RunResult result = RunFiles(*input_, Strace({injection}));
    const std::string message =
        "Runtime error " + std::to_string(signal.fallback_number) + " at " + address + "\r\n";
    EXPECT_TRUE(test_support::MatchHex(result.out, *full_ + message)) << Describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(result.exited && result.status == signal.fallback_number) << Describe(result);
  }
}

// A signal at every write and every descriptor query, the report's own
// included: the first one is reported, the others wait for the end.
TEST_F(HostileKernel, FaultSignalsAtEveryCallGiveOneReport) {
  REQUIRE_STRACE();
  const char* first = kInjected[0].name;
  const char* second = kInjected[1].name;
  const std::vector<std::vector<std::string>> wrappers = {
      Strace({"inject=fcntl:signal=" + std::string(second) + ":when=1+1",
              "inject=write:signal=" + std::string(first) + ":when=1+1"}),
      Strace({"inject=write:signal=" + std::string(first) + ":when=1+1"}),
      Strace({"inject=write:signal=" + std::string(second) + ":when=2+1",
              "inject=fcntl:signal=" + std::string(first) + ":when=2+1"}),
  };
  for (const auto& wrapper : wrappers) {
    SCOPED_TRACE(wrapper[8]);
    ExpectPrefixAndOneReport(RunFiles(*input_, wrapper), *full_);
  }
}

// A write that answers 0 for bytes it was given made no progress: a failure,
// never a success with the bytes missing.
TEST_F(HostileKernel, WriteThatTakesNothingIsAFailure) {
  REQUIRE_STRACE();
  const RunResult result = RunFiles(*input_, Strace({"inject=write:retval=0:when=2"}));
  EXPECT_EQ(result.out.substr(0, kPiece), full_->substr(0, kPiece)) << Describe(result);
  EXPECT_TRUE(test_support::MatchHex(
      result.err, "Exception EInOutError in module repair at ########.\r\nI/O error 29.\r\n\r\n"))
      << Describe(result);
  EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
}

// Past a file-size limit a write fails like one to a full disk: no signal
// ends the run, what fits is written, and the failure is reported.
TEST_F(HostileKernel, FileSizeLimitIsAFullDisk) {
  constexpr std::size_t kLimit = 300;
  const RunResult result = RunFiles(*input_, {"prlimit", "--fsize=" + std::to_string(kLimit)});
  EXPECT_EQ(result.out, full_->substr(0, kLimit)) << Describe(result);
  EXPECT_TRUE(test_support::MatchHex(
      result.err, "Exception EInOutError in module repair at ########.\r\nI/O error 112.\r\n\r\n"))
      << Describe(result);
  EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
}

// The words that run a command with /proc hidden, in a mount namespace of its
// own (a user namespace too when not root); empty, with the reason in `why`,
// where that is not allowed.
std::vector<std::string> WithoutProc(std::string& why) {
  const bool root = geteuid() == 0;
  why = test::UnshareRefusal(CLONE_NEWNS | (root ? 0 : CLONE_NEWUSER));
  if (!why.empty()) return {};
  std::vector<std::string> words = {"unshare", "--mount"};
  if (!root) words.emplace_back("--map-root-user");
  for (const char* word : {"sh", "-c", "mount -t tmpfs none /proc && exec \"$0\" \"$@\""}) {
    words.emplace_back(word);
  }
  std::string probe;
  for (const std::string& word : words) probe += "'" + word + "' ";
  // /proc/self must be gone for the probe to pass.
  if (Shell(probe + "sh -c 'test ! -e /proc/self'") != 0) {
    why = "no tmpfs can be mounted over /proc here";
    return {};
  }
  return words;
}

// A sanitizer's run-time needs /proc itself and warns on standard error
// where it is missing, before the program writes anything: its lines are
// left out.
std::string ProgramsOwn(const std::string& err) {
  if (!kSanitized) return err;
  const std::size_t report = err.find("Exception ");
  return report == std::string::npos ? err : err.substr(report);
}

// Where /proc is missing, or would name the program by a path too long for
// it, or by the target of a link, the report is the same as in a usual run:
// module, name and offset all come from the loader.
TEST_F(HostileKernel, ReportIsTheSameWhereverTheProgramIsFound) {
  const std::string bad_count = "abc\n";
  const RunResult usual = RunFiles(bad_count);
  ASSERT_TRUE(test_support::MatchHex(
      usual.err,
      "Exception EInOutError in module repair at ########.\r\nInvalid numeric input.\r\n\r\n"))
      << Describe(usual);

  TempFolder folder;
  ASSERT_FALSE(folder.Path().empty());
  // Folders nested past PATH_MAX (4096), made and entered one at a time:
  // no single path to them fits in a call.
  std::string make_deep = "cd '" + folder.Path().string() + "'";
  std::string enter_deep = make_deep;
  for (int level = 0; level < 20; ++level) {
    const std::string name(250, static_cast<char>('a' + level));
    const std::string enter = " && cd -P " + name;
    make_deep += " && mkdir ";
    make_deep += name;
    make_deep += enter;
    enter_deep += enter;
  }
  ASSERT_EQ(Shell(make_deep + " && cp '" + fs::absolute(ProgramPath()).string() + "' repair"), 0);
  // A link by another name: the report names the file the code came from.
  fs::create_symlink(fs::absolute(ProgramPath()), folder.Path() / "other-name");

  struct Case {
    const char* what;
    std::vector<std::string> wrapper;
    std::string program;
  };
  std::vector<Case> cases = {
      {"a path longer than PATH_MAX",
       {"sh", "-c", enter_deep + " && exec \"$0\" \"$@\""},
       "./repair"},
      {"a link by another name", {}, (folder.Path() / "other-name").string()},
  };
  std::string refused;
  const std::vector<std::string> without_proc = WithoutProc(refused);
  if (!without_proc.empty()) {
    cases.push_back({"no /proc", without_proc, ""});
  } else {
    std::printf("[  SKIPPED ] the case without /proc: %s\n", refused.c_str());
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const RunResult failed = RunFiles(bad_count, c.wrapper, c.program);
    EXPECT_EQ(ProgramsOwn(failed.err), usual.err) << Describe(failed);
    EXPECT_TRUE(failed.exited && failed.status == 1) << Describe(failed);
    const RunResult full = RunFiles(*input_, c.wrapper, c.program);
    EXPECT_EQ(full.out, *full_);
    EXPECT_TRUE(full.exited && full.status == 0) << Describe(full);
  }
}

// The program opens no files: not even /proc for its own stack or path.
TEST_F(HostileKernel, UsualRunOpensNothingUnderProc) {
  REQUIRE_STRACE();
#ifdef REPAIR_UNDER_EMULATOR
  GTEST_SKIP() << "the emulator reads /proc for itself";
#endif
  if (kSanitized) GTEST_SKIP() << "the sanitizer's run-time reads /proc for itself";
  TempFolder folder;
  const std::string trace = (folder.Path() / "trace").string();
  const RunResult result = RunFiles(*input_, {"strace", "-o", trace, "-e", "trace=%file"});
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  std::string calls;
  if (FILE* file = std::fopen(trace.c_str(), "r")) {
    char line[4096];
    while (std::fgets(line, sizeof line, file) != nullptr) calls += line;
    std::fclose(file);
  }
  ASSERT_NE(calls.find("execve"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("/proc"), std::string::npos) << calls;
}

}  // namespace
}  // namespace repair::e2e

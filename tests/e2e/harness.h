// Runs the built program as its users do: standard input from a pipe, a file,
// a terminal or nothing; standard output and error to pipes, files, a raw
// pseudo-terminal, /dev/null, /dev/full or nothing. Gives back the exact bytes
// and how the process ended.
//
// Timing: waits are generous upper bounds so that nothing hangs; no test should
// assert a duration. "Nothing has arrived yet" is checked with a short poll, so
// a slow machine can only ever turn such a check into a false pass.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace repair::e2e {

enum class Stdin {
  kPipe,      // the bytes are written to a pipe, which is then closed
  kFile,      // a regular file holding the bytes
  kClosed,    // descriptor 0 not open
  kTerminal,  // the same raw pseudo-terminal as standard output (needs Stdout::kTerminal)
};
enum class Stdout { kPipe, kFile, kTerminal, kDevNull, kDevFull, kClosed };
enum class Stderr { kPipe, kFile, kDevFull, kClosed };

struct RunOptions {
  std::string input;
  Stdin in = Stdin::kPipe;
  Stdout out = Stdout::kPipe;
  Stderr err = Stderr::kPipe;
  std::chrono::milliseconds timeout{30000};  // then the child is killed
  std::string program;  // a copy of the program elsewhere; empty: ProgramPath()
  // A command that runs the program (strace, prlimit, unshare ...): these
  // words come first, then the emulator of a cross build, then the program.
  std::vector<std::string> wrapper;
  // With Stdout::kFile or Stderr::kFile: the file is made at this path and
  // kept, so that the wrapper can name it; empty: an unnamed file.
  std::string out_path;
  std::string err_path;
};

struct RunResult {
  std::string out;  // empty for /dev/null, /dev/full and a closed descriptor
  std::string err;
  bool exited = false;  // ended by exit; then `status` holds the exit status
  int status = -1;
  bool signaled = false;  // killed by a signal; then `signal` holds it
  int signal = 0;
  bool timed_out = false;              // killed by the harness after the timeout
  std::vector<std::size_t> out_reads;  // size of every read from an output pipe or terminal
};

// Whether the program under test (built as this test is) carries a
// sanitizer's run-time, which maps shadow memory and reads /proc itself.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif
#else
inline constexpr bool kSanitized = false;
#endif

// The path of the program under test.
const char* ProgramPath();
// In a child whose descriptors are set: replaces it with the program at
// `path` (through the emulator in a cross build, behind `wrapper`); never returns.
[[noreturn]] void ExecProgram(const char* path = ProgramPath(),
                              const std::vector<std::string>& wrapper = {});

RunResult RunProgram(const RunOptions& options);
// Pipes everywhere.
RunResult RunProgram(std::string_view input);

// Output and exit in one line, for failure messages.
std::string Describe(const RunResult& result);

// A running program whose input is sent step by step.
class Interactive {
 public:
  // Standard input is a pipe, or with Stdin::kTerminal the terminal of the output.
  // Standard error is a pipe.
  explicit Interactive(Stdout out = Stdout::kTerminal, Stdin in = Stdin::kPipe);
  // Any combination; options.input is sent at once (for a pipe or terminal) or
  // is the file's content; the timeout is not used here.
  explicit Interactive(const RunOptions& options);
  ~Interactive();
  Interactive(const Interactive&) = delete;
  Interactive& operator=(const Interactive&) = delete;

  void Send(std::string_view bytes);
  // Ends the input (closes the pipe; on a terminal, sends nothing and keeps it).
  void CloseInput();

  // Reads until the output gathered so far holds at least `count` bytes, or the
  // timeout passes, or the output ends. Returns everything gathered so far.
  const std::string& WaitForBytes(std::size_t count,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads until the output gathered so far ends with, or contains, `text`.
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10));
  // Reads whatever arrives within the short window, then returns everything so far.
  const std::string& Poll(std::chrono::milliseconds window = std::chrono::milliseconds(200));
  const std::string& Output() const { return out_; }
  const std::vector<std::size_t>& OutputReads() const { return out_reads_; }

  // True when the process has ended within the window (it is then reaped).
  bool HasExited(std::chrono::milliseconds window = std::chrono::milliseconds(200));

  // Closes the input, gathers the rest of the output and the exit.
  RunResult Finish(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  // One poll round: writes pending input, reads output; false when nothing
  // more can ever happen on the descriptors.
  bool Pump(int timeout_ms);
  void CollectFiles();
  bool Reap(bool block);

  pid_t pid_ = -1;
  int in_fd_ = -1;   // parent's end of standard input
  int out_fd_ = -1;  // parent's end of standard output (pipe or terminal master)
  int err_fd_ = -1;
  int out_file_ = -1;  // files that receive the output, read back at the end
  int err_file_ = -1;
  std::string pending_in_;
  bool close_in_when_sent_ = false;
  bool out_ended_ = false;
  bool err_ended_ = false;
  bool reaped_ = false;
  int wait_status_ = 0;
  bool in_is_terminal_ = false;
  std::string out_;
  std::string err_;
  std::vector<std::size_t> out_reads_;
};

}  // namespace repair::e2e

/*
 * Runs the program as a child process on chosen kinds of standard input, output and error, and
 * records what it writes and how it ends. The constructor prepares the descriptors, forks and
 * keeps the parent's ends. From then on Pump moves the bytes of pipes and terminals, and the
 * sending, waiting and finishing methods are loops around it with a deadline, so input and output
 * progress together. Finish closes the input where it can, drains the output, reaps the child and
 * builds the result; the destructor kills a child not yet reaped.
 */
#include "e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace repair::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Call it straight after the failed system call, since the message is built from errno.
[[noreturn]] void Fail(const char* what) {
  throw std::runtime_error(std::string("harness: ") + what + ": " + std::strerror(errno));
}

void IgnoreSigpipe() {
  // A program that ends early must not kill the test with our write to its input.
  static const bool done = [] {
    // With the signal ignored, such a write fails with EPIPE instead, which Pump handles by
    // dropping the unsent input.
    signal(SIGPIPE, SIG_IGN);
    return true;
  }();
  static_cast<void>(done);
}

// An unlinked temporary file, open for reading and writing.
int TempFile() {
  char name[] = "/tmp/repair-e2e-XXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) Fail("mkstemp");
  // The file stays usable through its descriptor and vanishes when the last one is closed, so no
  // cleanup is needed even if the test dies.
  unlink(name);
  return fd;
}

// A file at `path`, made empty; an unnamed one for an empty path.
int OutputFile(const std::string& path) {
  if (path.empty()) return TempFile();
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) Fail(path.c_str());
  return fd;
}

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail("write");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads with explicit offsets because the descriptor shares its file position with the child,
// which leaves it after the last byte written. A read error ends the loop like the end of the file
// and returns what was read so far.
std::string ReadBack(int fd) {
  std::string text;
  char buffer[4096];
  off_t offset = 0;
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

int OpenDevice(const char* path, int flags) {
  const int fd = open(path, flags | O_CLOEXEC);
  if (fd < 0) Fail(path);
  return fd;
}

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) Fail("fcntl");
}

// Never negative, because poll takes a negative timeout as "wait forever".
int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Child side: puts each source on its standard descriptor (-1: leave it closed),
// closes everything else and runs the program.
[[noreturn]] void ExecChild(const int (&sources)[3], const char* program,
                            const std::vector<std::string>& wrapper) {
  int moved[3];
  // F_DUPFD picks a free number from 10 up, clear of the targets 0 to 2. Neither these copies nor
  // those made by dup2 carry the close-on-exec flag, so the standard descriptors survive the exec.
  for (int i = 0; i < 3; ++i) {
    // Move out of the way first so that one dup2 cannot clobber another's source.
    moved[i] = sources[i] < 0 ? -1 : fcntl(sources[i], F_DUPFD, 10);
  }
  for (int i = 0; i < 3; ++i) {
    if (moved[i] >= 0) {
      dup2(moved[i], i);
    } else {
      close(i);
    }
  }
  const long max_fd = sysconf(_SC_OPEN_MAX);
  // The copies at 10 and above would otherwise stay open in the program. If sysconf gives no
  // limit, 1024 is used.
  for (int fd = 3; fd < (max_fd > 0 ? max_fd : 1024); ++fd) close(fd);
  // An ignored signal stays ignored across exec, so the parent's setting is undone here and the
  // program starts with the default action.
  signal(SIGPIPE, SIG_DFL);
  ExecProgram(program, wrapper);
}

}  // namespace

// Replaces the current process and does not return. The argument list is the wrapper's words, the
// emulator's if one is defined, then the path; with an empty wrapper and no emulator the path
// itself is argv[0].
void ExecProgram(const char* path, const std::vector<std::string>& wrapper) {
  std::vector<const char*> argv;
  argv.reserve(wrapper.size() + 8);
  for (const std::string& word : wrapper) argv.push_back(word.c_str());
#ifdef REPAIR_EMULATOR
  // A cross build runs the program through its emulator (qemu-user keeps the
  // descriptors, the terminal and the signals of the process as they are).
  for (const char* word : {REPAIR_EMULATOR}) argv.push_back(word);
#endif
  argv.push_back(path);
  argv.push_back(nullptr);
  execvp(argv[0], const_cast<char* const*>(argv.data()));
  // Reached only if execvp fails. _exit skips the exit handlers and stdio buffers inherited from
  // the parent; 127 is the shell's status for a command not found.
  _exit(127);
}

const char* ProgramPath() {
#ifdef REPAIR_BINARY
  return REPAIR_BINARY;
#else
  return "repair";
#endif
}

Interactive::Interactive(Stdout out, Stdin in)
    : Interactive([&] {
        RunOptions options;
        options.out = out;
        options.in = in;
        return options;
      }()) {}

Interactive::Interactive(const RunOptions& options) {
  IgnoreSigpipe();
  if (options.in == Stdin::kTerminal && options.out != Stdout::kTerminal) {
    throw std::invalid_argument("harness: a terminal input needs a terminal output");
  }
  int sources[3] = {-1, -1, -1};
  int child_only[3] = {-1, -1, -1};  // descriptors the parent closes after the fork

  // The terminal is opened before the switches because a terminal input uses the same slave and a
  // copy of the same master.
  int terminal_slave = -1;
  if (options.out == Stdout::kTerminal) {
    int master = -1;
    if (openpty(&master, &terminal_slave, nullptr, nullptr, nullptr) < 0) Fail("openpty");
    termios mode{};
    if (tcgetattr(terminal_slave, &mode) < 0) Fail("tcgetattr");
    cfmakeraw(&mode);  // no echo, no line discipline, no CR added to LF
    if (tcsetattr(terminal_slave, TCSANOW, &mode) < 0) Fail("tcsetattr");
    fcntl(master, F_SETFD, FD_CLOEXEC);
    out_fd_ = master;
    sources[1] = terminal_slave;
    child_only[1] = terminal_slave;
  }

  switch (options.in) {
    case Stdin::kPipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) < 0) Fail("pipe");
      sources[0] = fds[0];
      child_only[0] = fds[0];
      in_fd_ = fds[1];
      // Only queued here: no child exists yet to read it, and a write larger than the pipe's
      // capacity would block for good.
      pending_in_ = options.input;
      break;
    }
    case Stdin::kFile: {
      const int file = TempFile();
      WriteAll(file, options.input);
      // The child shares this file position, so without the rewind it would start at the end and
      // read nothing.
      lseek(file, 0, SEEK_SET);
      sources[0] = file;
      child_only[0] = file;
      break;
    }
    case Stdin::kClosed:
      break;
    case Stdin::kTerminal:
      sources[0] = terminal_slave;
      // A separate descriptor lets the destructor close input and output independently. The slave
      // is already listed in child_only[1] and must not be closed twice.
      in_fd_ = dup(out_fd_);
      in_is_terminal_ = true;
      pending_in_ = options.input;
      break;
  }

  switch (options.out) {
    case Stdout::kPipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) < 0) Fail("pipe");
      out_fd_ = fds[0];
      sources[1] = fds[1];
      child_only[1] = fds[1];
      break;
    }
    // The parent keeps this descriptor for CollectFiles, so it is not in child_only. Marking the
    // output as ended keeps Finish from waiting for a stream that is never polled.
    case Stdout::kFile:
      out_file_ = OutputFile(options.out_path);
      sources[1] = out_file_;
      out_ended_ = true;
      break;
    case Stdout::kTerminal:
      break;
    case Stdout::kDevNull:
      sources[1] = child_only[1] = OpenDevice("/dev/null", O_WRONLY);
      out_ended_ = true;
      break;
    case Stdout::kDevFull:
      sources[1] = child_only[1] = OpenDevice("/dev/full", O_WRONLY);
      out_ended_ = true;
      break;
    case Stdout::kClosed:
      out_ended_ = true;
      break;
  }

  switch (options.err) {
    case Stderr::kPipe: {
      int fds[2];
      if (pipe2(fds, O_CLOEXEC) < 0) Fail("pipe");
      err_fd_ = fds[0];
      sources[2] = child_only[2] = fds[1];
      break;
    }
    case Stderr::kFile:
      err_file_ = OutputFile(options.err_path);
      sources[2] = err_file_;
      err_ended_ = true;
      break;
    case Stderr::kDevFull:
      sources[2] = child_only[2] = OpenDevice("/dev/full", O_WRONLY);
      err_ended_ = true;
      break;
    case Stderr::kClosed:
      err_ended_ = true;
      break;
  }

  // Flushes buffered stdio text first, so that the child does not inherit a copy of it.
  std::fflush(nullptr);
  pid_ = fork();
  if (pid_ < 0) Fail("fork");
  if (pid_ == 0) {
    ExecChild(sources, options.program.empty() ? ProgramPath() : options.program.c_str(),
              options.wrapper);
  }

  // While the parent holds a write end or the terminal's slave, reading the other side would never
  // report the end, even after the program exits.
  for (const int fd : child_only) {
    if (fd >= 0) close(fd);
  }
  if (in_fd_ >= 0) SetNonBlocking(in_fd_);
  if (out_fd_ >= 0) SetNonBlocking(out_fd_);
  if (err_fd_ >= 0) SetNonBlocking(err_fd_);
  Pump(0);
}

Interactive::~Interactive() {
  if (pid_ > 0 && !reaped_) {
    kill(pid_, SIGKILL);
    Reap(true);
  }
  for (const int fd : {in_fd_, out_fd_, err_fd_, out_file_, err_file_}) {
    if (fd >= 0) close(fd);
  }
}

// Does one round of poll, with at most one write and one read per stream. False means there was
// nothing to poll; true also covers a timeout or an interrupted call, so it is no proof of
// progress.
bool Interactive::Pump(int timeout_ms) {
  pollfd fds[3];
  nfds_t count = 0;
  int in_slot = -1, out_slot = -1, err_slot = -1;
  // The input is polled only while bytes are queued: a pipe with room is always writable, and poll
  // would return at once every time.
  if (in_fd_ >= 0 && !pending_in_.empty()) {
    in_slot = static_cast<int>(count);
    fds[count++] = pollfd{in_fd_, POLLOUT, 0};
  }
  if (out_fd_ >= 0 && !out_ended_) {
    out_slot = static_cast<int>(count);
    fds[count++] = pollfd{out_fd_, POLLIN, 0};
  }
  if (err_fd_ >= 0 && !err_ended_) {
    err_slot = static_cast<int>(count);
    fds[count++] = pollfd{err_fd_, POLLIN, 0};
  }
  if (count == 0) return false;
  const int ready = poll(fds, count, timeout_ms);
  if (ready < 0 && errno == EINTR) return true;
  if (ready < 0) Fail("poll");
  if (ready == 0) return true;

  // Any event counts, not just POLLOUT: when the reader is gone poll reports an error, and the
  // write then fails and clears the queue.
  if (in_slot >= 0 && fds[in_slot].revents != 0) {
    const ssize_t n = write(in_fd_, pending_in_.data(), pending_in_.size());
    if (n > 0) {
      pending_in_.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      pending_in_.clear();  // the program no longer reads (EPIPE): the rest is lost
    }
    if (pending_in_.empty() && close_in_when_sent_) {
      close(in_fd_);
      in_fd_ = -1;
    }
  }
  auto read_into = [](int fd, std::string& text, bool& ended, std::vector<std::size_t>* sizes) {
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) {
      text.append(buffer, static_cast<std::size_t>(n));
      if (sizes != nullptr) sizes->push_back(static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
      ended = true;  // EIO on a terminal master: the program has closed it
    }
  };
  if (out_slot >= 0 && fds[out_slot].revents != 0)
    read_into(out_fd_, out_, out_ended_, &out_reads_);
  if (err_slot >= 0 && fds[err_slot].revents != 0) read_into(err_fd_, err_, err_ended_, nullptr);
  return true;
}

// The status can be collected only once, so it is stored and later calls return true without
// waitpid. Without blocking, false means the child still runs or waitpid failed.
bool Interactive::Reap(bool block) {
  if (reaped_) return true;
  int status = 0;
  for (;;) {
    const pid_t done = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (done < 0 && errno == EINTR) continue;
    if (done == pid_) {
      reaped_ = true;
      wait_status_ = status;
      return true;
    }
    return false;
  }
}

// Pumping also reads output, so a program blocked on a full output pipe can go on and take its
// input. After 30 seconds it returns with the rest still queued.
void Interactive::Send(std::string_view bytes) {
  if (in_fd_ < 0) throw std::logic_error("harness: input already closed");
  pending_in_.append(bytes);
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  while (!pending_in_.empty() && in_fd_ >= 0 && Clock::now() < deadline) Pump(50);
}

void Interactive::CloseInput() {
  if (in_is_terminal_) return;
  if (in_fd_ < 0) return;
  if (pending_in_.empty()) {
    close(in_fd_);
    in_fd_ = -1;
  } else {
    // Closing now would lose the queued bytes; Pump closes the descriptor once the queue is empty.
    close_in_when_sent_ = true;
  }
}

const std::string& Interactive::WaitForBytes(std::size_t count, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (out_.size() < count && !out_ended_ && Clock::now() < deadline) {
    Pump(std::min(RemainingMs(deadline), 50));
  }
  return out_;
}

bool Interactive::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (out_.find(text) == std::string::npos && !out_ended_ && Clock::now() < deadline) {
    Pump(std::min(RemainingMs(deadline), 50));
  }
  return out_.find(text) != std::string::npos;
}

// Runs for the whole window even when bytes arrive early, so that a caller can also check that
// nothing more comes.
const std::string& Interactive::Poll(std::chrono::milliseconds window) {
  const auto deadline = Clock::now() + window;
  do {
    Pump(std::min(RemainingMs(deadline), 20));
  } while (Clock::now() < deadline);
  return out_;
}

bool Interactive::HasExited(std::chrono::milliseconds window) {
  const auto deadline = Clock::now() + window;
  for (;;) {
    Pump(0);
    if (Reap(false)) return true;
    if (Clock::now() >= deadline) return false;
    Pump(std::min(RemainingMs(deadline), 20));
  }
}

void Interactive::CollectFiles() {
  if (out_file_ >= 0) out_ = ReadBack(out_file_);
  if (err_file_ >= 0) err_ = ReadBack(err_file_);
}

RunResult Interactive::Finish(std::chrono::milliseconds timeout) {
  CloseInput();
  const auto deadline = Clock::now() + timeout;
  bool timed_out = false;
  for (;;) {
    if (!Pump(std::min(RemainingMs(deadline), 20))) {
      // Nothing left to read or write: only the exit is awaited.
      usleep(10000);
    }
    // The exit alone is not enough: bytes may still wait in a pipe after the program has gone, so
    // both streams must have ended too.
    if (Reap(false) && out_ended_ && err_ended_) break;
    if (Clock::now() >= deadline) {
      // A program that has exited while a stream is still open is not counted as timed out.
      // Otherwise it is killed first, so the blocking Reap cannot hang.
      timed_out = !Reap(false);
      if (timed_out) kill(pid_, SIGKILL);
      Reap(true);
      // Whatever the program wrote before it ended is still worth showing.
      for (int round = 0; round < 100 && Pump(0) && !(out_ended_ && err_ended_); ++round) {
      }
      break;
    }
  }
  CollectFiles();
  RunResult result;
  result.out = out_;
  result.err = err_;
  result.out_reads = out_reads_;
  result.timed_out = timed_out;
  if (WIFEXITED(wait_status_)) {
    result.exited = true;
    result.status = WEXITSTATUS(wait_status_);
  } else if (WIFSIGNALED(wait_status_)) {
    result.signaled = true;
    result.signal = WTERMSIG(wait_status_);
  }
  return result;
}

RunResult RunProgram(const RunOptions& options) {
  Interactive child(options);
  // The end of input follows once the queued text is sent, so a program reading past its input
  // sees the end instead of waiting.
  if (options.in == Stdin::kPipe) child.CloseInput();
  return child.Finish(options.timeout);
}

RunResult RunProgram(std::string_view input) {
  RunOptions options;
  options.input = std::string(input);
  return RunProgram(options);
}

std::string Describe(const RunResult& result) {
  std::string text = "stdout=\"" + result.out + "\" stderr=\"" + result.err + "\" ";
  if (result.timed_out) text += "(timed out) ";
  if (result.exited) text += "exit " + std::to_string(result.status);
  if (result.signaled) text += "signal " + std::to_string(result.signal);
  return text;
}

}  // namespace repair::e2e

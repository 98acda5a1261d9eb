// Runs a piece of code in a forked child whose standard output and error are
// pipes, for the operations that write to descriptors 1 and 2 and end the process.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace repair::runtime::testing {

struct ChildResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or -1 when the child did not exit normally
};

enum class ChildStdout { kPipe, kBrokenPipe };

inline std::string ReadAll(int fd) {
  std::string text;
  char chunk[4096];
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    text.append(chunk, static_cast<std::size_t>(n));
  }
  return text;
}

// `body` runs in the child; should it return, the child exits with 0.
template <class Body>
ChildResult RunInChild(Body body, ChildStdout stdout_kind = ChildStdout::kPipe) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(err[1], 2);
    close(out[0]);
    close(out[1]);
    close(err[0]);
    close(err[1]);
    if (stdout_kind == ChildStdout::kBrokenPipe) {
      // A pipe with no reader left: every write to it fails.
      int broken[2];
      if (pipe(broken) == 0) {
        dup2(broken[1], 1);
        close(broken[0]);
        close(broken[1]);
      }
    }
    body();
    _exit(0);
  }
  close(out[1]);
  close(err[1]);
  ChildResult result;
  result.out = ReadAll(out[0]);
  result.err = ReadAll(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace repair::runtime::testing

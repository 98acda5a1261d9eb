// What a build machine may refuse a test: tracing a process (ptrace, which
// strace needs) and new namespaces (unshare). A build chroot, a container's
// seccomp filter or a Yama setting can refuse either. A test that needs one
// asks first and skips with the reason where it is refused, so that the
// package builds there and the log says what did not run:
//
//   if (const std::string why = repair::test::PtraceRefusal(); !why.empty()) GTEST_SKIP() << why;
//
// ctest counts such a test as skipped (ctest -V shows the reason). A test
// that is a script instead prints the reason and exits with 77, and its
// add_test() sets SKIP_RETURN_CODE 77. Each probe runs in a child process,
// so that nothing it tries stays with the test.
#pragma once

#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace repair::test {

namespace sandbox_detail {

// How a probe child ended, in words: its exit status is the errno of the
// refused call, 0 when allowed.
inline std::string Refusal(const char* what, int status) {
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  if (WIFEXITED(status))
    return std::string(what) + " refused here: " + std::strerror(WEXITSTATUS(status));
  return std::string(what) + ": the probe ended by signal " + std::to_string(WTERMSIG(status));
}

inline std::string ForkFailure(const char* what) {
  return std::string(what) + ": no probe, fork failed: " + std::strerror(errno);
}

}  // namespace sandbox_detail

// Empty when this process may trace a child of its own, as strace does; else why not.
inline std::string PtraceRefusal() {
  const pid_t child = fork();
  if (child < 0) return sandbox_detail::ForkFailure("ptrace");
  if (child == 0) {
    if (ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) _exit(errno);
    raise(SIGSTOP);  // a stop that only a tracer sees
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSTOPPED(status)) {
    ptrace(PTRACE_CONT, child, nullptr, nullptr);  // traced: let it go on, without the signal
    waitpid(child, &status, 0);
  }
  return sandbox_detail::Refusal("ptrace", status);
}

// Empty when this process may make the namespaces that `flags` names
// (CLONE_NEWUSER, CLONE_NEWNET, ...), as unshare(1) does; else why not.
inline std::string UnshareRefusal(int flags) {
  const pid_t child = fork();
  if (child < 0) return sandbox_detail::ForkFailure("unshare");
  if (child == 0) _exit(unshare(flags) == 0 ? 0 : errno);
  int status = 0;
  waitpid(child, &status, 0);
  return sandbox_detail::Refusal("unshare", status);
}

}  // namespace repair::test

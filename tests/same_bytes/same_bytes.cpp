// Same bytes on every architecture: runs the shared input set through one
// build of the program and records what it wrote, or compares two records.
//
//   same_bytes record <records> [--jobs N] -- <command> [<argument>...]
//       runs <command> once per stream (standard input from a file, standard
//       output and error to files), several at a time, and writes the records;
//       the command is the program, or an emulator and its words with it
//   same_bytes compare <expected> <actual>
//       exit status 0 when every stream gave the same bytes and the same exit
//       status (report offsets masked), 1 with the differences otherwise
//   same_bytes inputs <directory>
//       writes every stream to <directory>/<index>-<label>.in, to replay one
//
// Exit status 2 for a usage or system error.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "same_bytes/records.h"
#include "same_bytes/streams.h"

namespace repair::same_bytes {
namespace {

constexpr int kUsageError = 2;

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "same_bytes: %s\n", message.c_str());
  std::exit(kUsageError);
}

std::string SystemError(const std::string& what) {
  return what + ": " + std::strerror(errno);
}

std::string ReadFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail(SystemError(path));
  std::string text;
  char chunk[1 << 16];
  for (ssize_t n; (n = read(fd, chunk, sizeof chunk)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(SystemError(path));
    }
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  return text;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail(SystemError(path));
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(SystemError(path));
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  if (close(fd) != 0) Fail(SystemError(path));
}

// One running child: which stream, and its three files.
struct Slot {
  std::size_t stream = 0;
  std::string in, out, err;
};

// Starts the command on the slot's files; gives its process id. A command
// that cannot be started is a system error, not a record.
// In the child: hands the parent the error number through the pipe and ends.
// Should the write fail, the run shows as exit status 127 all the same.
[[noreturn]] void ExitWithError(int pipe_end, int error) {
  const ssize_t written = write(pipe_end, &error, sizeof error);
  static_cast<void>(written);
  _exit(127);
}

pid_t Start(const std::vector<const char*>& command, const Slot& slot) {
  int exec_error[2];
  if (pipe2(exec_error, O_CLOEXEC) != 0) Fail(SystemError("pipe"));
  const pid_t pid = fork();
  if (pid < 0) Fail(SystemError("fork"));
  if (pid == 0) {
    const int in = open(slot.in.c_str(), O_RDONLY);
    const int out = open(slot.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(slot.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) {
      ExitWithError(exec_error[1], errno);
    }
    close(in);
    close(out);
    close(err);
    // A run that loops or writes without end is stopped, and shows as a signal.
    const rlimit cpu{120, 120};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit file_size{rlim_t{1} << 30, rlim_t{1} << 30};
    setrlimit(RLIMIT_FSIZE, &file_size);
    execvp(command[0], const_cast<char* const*>(command.data()));
    ExitWithError(exec_error[1], errno);
  }
  close(exec_error[1]);
  int error = 0;
  ssize_t n = 0;
  while ((n = read(exec_error[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(exec_error[0]);
  if (n > 0) {
    waitpid(pid, nullptr, 0);
    errno = error;
    Fail(SystemError(std::string("cannot run ") + command[0]));
  }
  return pid;
}

int RecordRuns(int argc, char** argv) {
  if (argc < 4) Fail("usage: same_bytes record <records> [--jobs N] -- <command> [<argument>...]");
  const std::string records_path = argv[2];
  long jobs = sysconf(_SC_NPROCESSORS_ONLN);
  int at = 3;
  for (; at < argc && std::strcmp(argv[at], "--") != 0; ++at) {
    if (std::strcmp(argv[at], "--jobs") == 0 && at + 1 < argc) {
      jobs = std::strtol(argv[++at], nullptr, 10);
    } else {
      Fail(std::string("unknown option ") + argv[at]);
    }
  }
  if (at + 1 >= argc) Fail("no command after --");
  if (jobs < 1) jobs = 1;
  std::vector<const char*> command(argv + at + 1, argv + argc);
  command.push_back(nullptr);

  const std::vector<Stream> streams = MakeStreams(kDefaultSeed);
  const char* tmp = std::getenv("TMPDIR");
  std::string directory =
      std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/same_bytes.XXXXXX";
  if (mkdtemp(directory.data()) == nullptr) Fail(SystemError("mkdtemp"));

  std::vector<Slot> slots(static_cast<std::size_t>(jobs));
  for (std::size_t i = 0; i < slots.size(); ++i) {
    const std::string base = directory + "/" + std::to_string(i);
    slots[i] = {0, base + ".in", base + ".out", base + ".err"};
  }
  RecordSet set;
  set.seed = kDefaultSeed;
  set.records.resize(streams.size());
  std::map<pid_t, std::size_t> running;  // process id to slot
  std::vector<std::size_t> free_slots;
  for (std::size_t i = slots.size(); i > 0; --i) free_slots.push_back(i - 1);
  std::size_t next = 0;
  while (next < streams.size() || !running.empty()) {
    while (next < streams.size() && !free_slots.empty()) {
      Slot& slot = slots[free_slots.back()];
      slot.stream = next;
      WriteFile(slot.in, streams[next].bytes);
      running[Start(command, slot)] = free_slots.back();
      free_slots.pop_back();
      ++next;
    }
    int status = 0;
    const pid_t pid = waitpid(-1, &status, 0);
    if (pid < 0) {
      if (errno == EINTR) continue;
      Fail(SystemError("waitpid"));
    }
    const auto found = running.find(pid);
    if (found == running.end()) continue;
    const Slot& slot = slots[found->second];
    Record& record = set.records[slot.stream];
    record.label = streams[slot.stream].label;
    record.status = WIFEXITED(status) ? WEXITSTATUS(status) : kSignalled + WTERMSIG(status);
    record.out = ReadFile(slot.out);
    record.err = ReadFile(slot.err);
    free_slots.push_back(found->second);
    running.erase(found);
  }
  for (const Slot& slot : slots) {
    unlink(slot.in.c_str());
    unlink(slot.out.c_str());
    unlink(slot.err.c_str());
  }
  rmdir(directory.c_str());

  WriteFile(records_path + ".part", SerializeRecords(set));
  if (rename((records_path + ".part").c_str(), records_path.c_str()) != 0)
    Fail(SystemError(records_path));
  // How the runs ended, as a sanity check that they ran at all.
  std::map<int, std::size_t> endings;
  for (const Record& record : set.records) ++endings[record.status];
  std::printf("same_bytes: %zu streams through %s:", streams.size(), argv[argc - 1]);
  for (const auto& [ending, count] : endings) {
    std::printf(" %zu %s %d", count, ending >= kSignalled ? "signal" : "exit", ending % kSignalled);
  }
  std::printf("\n");
  return 0;
}

RecordSet Load(const std::string& path) {
  RecordSet set;
  std::string error;
  if (!ParseRecords(ReadFile(path), set, error)) Fail(path + ": " + error);
  return set;
}

int Compare(int argc, char** argv) {
  if (argc != 4) Fail("usage: same_bytes compare <expected> <actual>");
  const RecordSet expected = Load(argv[2]);
  const RecordSet actual = Load(argv[3]);
  std::size_t total = 0;
  std::vector<std::string> differences = CompareRecords(expected, actual, nullptr, 10, total);
  if (total == 0) {
    std::printf("same_bytes: %s and %s agree on all %zu streams\n", argv[2], argv[3],
                expected.records.size());
    return 0;
  }
  // Only now the inputs, to quote them.
  const std::vector<Stream> streams = MakeStreams(expected.seed);
  differences = CompareRecords(expected, actual, &streams, 10, total);
  for (const std::string& difference : differences) std::fputs(difference.c_str(), stdout);
  std::printf("same_bytes: %zu of %zu streams differ between %s and %s\n", total,
              expected.records.size(), argv[2], argv[3]);
  return 1;
}

int Inputs(int argc, char** argv) {
  if (argc != 3) Fail("usage: same_bytes inputs <directory>");
  const std::string directory = argv[2];
  if (mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) Fail(SystemError(directory));
  const std::vector<Stream> streams = MakeStreams(kDefaultSeed);
  for (std::size_t i = 0; i < streams.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%05zu-", i);
    WriteFile(directory + "/" + name + streams[i].label + ".in", streams[i].bytes);
  }
  std::printf("same_bytes: %zu streams in %s\n", streams.size(), directory.c_str());
  return 0;
}

}  // namespace
}  // namespace repair::same_bytes

int main(int argc, char** argv) {
  using namespace repair::same_bytes;
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode == "record") return RecordRuns(argc, argv);
  if (mode == "compare") return Compare(argc, argv);
  if (mode == "inputs") return Inputs(argc, argv);
  std::fputs("usage: same_bytes record|compare|inputs ...\n", stderr);
  return kUsageError;
}

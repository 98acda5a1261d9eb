// End-to-end benchmark: runs repair, the floor program (only the obliged system
// calls), the plain scanf/printf program and the reference program (from_chars,
// to_chars, one write) on the same generated input, interleaved round by round,
// with standard output to a file and to /dev/null. Prints the medians, the
// medians of the per-round ratios and each program's peak resident memory.
//
// With --instructions it instead runs each program once under callgrind (on
// 200 000 values unless --values is given) and prints instructions per value.
//
// The peak resident memory counts the pages of shared libraries the program
// touched, which other processes share; the memory bound is about the
// program's own. So repair also runs once with its input on a pipe, held
// back by the last byte: at the final pause, its value array still in place,
// the runner reads its private memory from /proc/<pid>/smaps_rollup.
//
//   e2e_runner [--values N] [--rounds R] [--dir DIR] [--instructions]
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

struct Outcome {
  double seconds = 0;
  long max_rss_kib = 0;
};

Outcome RunOnce(const std::vector<std::string>& argv, const std::string& input,
                const std::string& output) {
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) _exit(127);
    dup2(in, 0);
    dup2(out, 1);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  timespec end{};
  clock_gettime(CLOCK_MONOTONIC, &end);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::string command;
    for (const std::string& arg : argv) command += (command.empty() ? "" : " ") + arg;
    std::fprintf(stderr, "%s ended with status %d\n", command.c_str(), status);
    std::exit(1);
  }
  Outcome outcome;
  outcome.seconds = static_cast<double>(end.tv_sec - start.tv_sec) +
                    static_cast<double>(end.tv_nsec - start.tv_nsec) * 1e-9;
  outcome.max_rss_kib = usage.ru_maxrss;
  return outcome;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string ReadWhole(const std::string& path) {
  std::string text;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char piece[1 << 16];
  for (size_t got; (got = std::fread(piece, 1, sizeof piece, file)) > 0;) text.append(piece, got);
  std::fclose(file);
  return text;
}

long FileSize(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return -1;
  std::fseek(file, 0, SEEK_END);
  const long size = std::ftell(file);
  std::fclose(file);
  return size;
}

std::string Beside(const char* self, const char* name) {
  std::string path = self;
  const size_t slash = path.rfind('/');
  return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "/" + name;
}

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string rest = path == nullptr ? "" : path;
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The "<key>: <n> kB" fields of a /proc/<pid>/smaps_rollup text, summed; -1 if none.
long SmapsKib(const std::string& rollup, std::initializer_list<const char*> keys) {
  long total = -1;
  for (const char* key : keys) {
    std::string field = "\n";
    field += key;
    field += ':';
    const size_t at = rollup.find(field);
    if (at == std::string::npos) continue;
    total = std::max(total, 0L) + std::atol(rollup.c_str() + at + field.size());
  }
  return total;
}

struct PauseMemory {
  long private_kib = -1;  // Private_Clean + Private_Dirty
  long resident_kib = -1;
};

// Runs `program` with standard output to /dev/null and the input on a pipe
// that holds back its last byte, the final pause's line end. Once the pipe is
// empty and the process sleeps, it waits in the pause: then its memory is read
// and the last byte sent.
PauseMemory MemoryAtPause(const std::string& program, const std::string& input) {
  PauseMemory memory;
  const std::string text = ReadWhole(input);
  int fds[2];
  if (text.empty() || pipe(fds) != 0) return memory;
  const pid_t pid = fork();
  if (pid == 0) {
    const int out = open("/dev/null", O_WRONLY);
    dup2(fds[0], 0);
    dup2(out, 1);
    close(fds[0]);
    close(fds[1]);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[0]);
  signal(SIGPIPE, SIG_IGN);
  bool sent = true;
  for (size_t at = 0; sent && at + 1 < text.size();) {
    const ssize_t n = write(fds[1], text.data() + at, text.size() - 1 - at);
    sent = n > 0;
    at += sent ? static_cast<size_t>(n) : 0;
  }
  const std::string proc = "/proc/" + std::to_string(pid);
  for (int tries = 0; sent && tries < 10000; ++tries) {
    int pending = 0;
    const std::string stat = ReadWhole(proc + "/stat");
    const size_t state = stat.rfind(") ");
    if (ioctl(fds[1], FIONREAD, &pending) == 0 && pending == 0 && state != std::string::npos &&
        stat[state + 2] == 'S') {
      std::string rollup = "\n";
      rollup += ReadWhole(proc + "/smaps_rollup");
      memory.private_kib = SmapsKib(rollup, {"Private_Clean", "Private_Dirty"});
      memory.resident_kib = SmapsKib(rollup, {"Rss"});
      break;
    }
    usleep(1000);
  }
  if (sent) sent = write(fds[1], text.data() + text.size() - 1, 1) == 1;
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return PauseMemory{};
  return memory;
}

// Compares the reference program's output with repair's, value by value: the
// reference rounds half cents differently, so a few values are expected to differ.
void CompareOutputs(const std::string& repair_path, const std::string& reference_path,
                    long values) {
  const std::string a = ReadWhole(repair_path);
  const std::string b = ReadWhole(reference_path);
  long bytes = static_cast<long>(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) bytes += a[i] != b[i];
  if (bytes == 0) {
    std::printf("reference output: the same %zu bytes as repair's\n", a.size());
    return;
  }
  // Item 0 is the prompts up to the line end; then the values, each ended by a blank.
  long differing = 0;
  std::string first;
  size_t i = 0;
  size_t j = 0;
  for (long item = 0; i < a.size() || j < b.size(); ++item) {
    const char end = item == 0 ? '\n' : ' ';
    const size_t i_end = std::min(a.find(end, i), a.size());
    const size_t j_end = std::min(b.find(end, j), b.size());
    if (a.compare(i, i_end - i, b, j, j_end - j) != 0 && differing++ == 0) {
      first = "first at value " + std::to_string(item) + ": repair \"" + a.substr(i, i_end - i) +
              "\", reference \"" + b.substr(j, j_end - j) + "\"";
    }
    i = std::min(i_end + 1, a.size());
    j = std::min(j_end + 1, b.size());
  }
  std::printf(
      "reference output: %ld of %ld values differ from repair's, %ld bytes (%zu and %zu "
      "bytes long); %s\n",
      differing, values, bytes, a.size(), b.size(), first.c_str());
}

// The order of the programs in each round: a Williams square for an even
// count, so that over `count` rounds each program runs once in each position
// and directly after each other program once (cache and clock carry-over).
std::vector<int> RoundOrder(int round, int count) {
  std::vector<int> order;
  for (int k = 0; k < count; ++k) {
    const int step = k == 0 ? 0 : (k % 2 ? (k + 1) / 2 : count - k / 2);
    order.push_back((step + round) % count);
  }
  return order;
}

struct Program {
  const char* name;
  std::vector<std::string> argv;
};

// One generated input, the size of repair's output on it and the four programs
// set up for it (the floor program is told how much to write).
struct Workload {
  std::string input;
  long values = 0;
  long output_size = 0;
  std::vector<Program> programs;
};

Workload Prepare(const char* self, const std::string& input, long values,
                 const std::string& output) {
  const std::string make =
      Beside(self, "e2e_make_input") + " " + std::to_string(values) + " > " + input;
  if (std::system(make.c_str()) != 0) std::exit(1);
  Workload workload;
  workload.input = input;
  workload.values = values;
  const std::string repair = Beside(self, "../src/repair");
  RunOnce({repair}, input, output);
  workload.output_size = FileSize(output);
  const std::string writes = std::to_string(values + 2);  // one per write statement
  workload.programs = {
      {"repair", {repair}},
      {"floor", {Beside(self, "e2e_floor"), std::to_string(workload.output_size), writes}},
      {"plain", {Beside(self, "e2e_plain")}},
      {"reference", {Beside(self, "e2e_reference")}}};
  return workload;
}

// The event total of a callgrind output file: its "summary:" line, or the
// "totals:" line that newer versions write at the end.
long CallgrindTotal(const std::string& path) {
  const std::string text = ReadWhole(path);
  for (const char* key : {"\nsummary:", "\ntotals:"}) {
    const size_t at = text.find(key);
    if (at != std::string::npos) return std::atol(text.c_str() + at + std::strlen(key));
  }
  return -1;
}

long Instructions(const std::string& valgrind, const Program& program, const std::string& input,
                  const std::string& target, const std::string& dir) {
  const std::string out = dir + "/repair-bench-callgrind." + program.name + ".out";
  const std::string log = dir + "/repair-bench-callgrind." + program.name + ".log";
  std::vector<std::string> argv = {valgrind, "--tool=callgrind", "--callgrind-out-file=" + out,
                                   "--log-file=" + log};
  argv.insert(argv.end(), program.argv.begin(), program.argv.end());
  RunOnce(argv, input, target);
  const long total = CallgrindTotal(out);
  if (total < 0) {
    std::fprintf(stderr, "no total in %s (see %s)\n", out.c_str(), log.c_str());
    std::exit(1);
  }
  std::remove(out.c_str());
  std::remove(log.c_str());
  return total;
}

// Each program once under callgrind on the workload, and once on an input of no
// values for its start-up cost (dynamic loading, libc and run-time set-up).
void CountInstructions(const Workload& workload, const Workload& empty, const std::string& output,
                       const std::string& dir) {
  const std::string valgrind = FindOnPath("valgrind");
  if (valgrind.empty()) {
    std::printf("valgrind not found on PATH: no instruction counts\n");
    return;
  }
  const double values = static_cast<double>(workload.values);
  for (const std::string& target : {output, std::string("/dev/null")}) {
    std::printf("\nstdout to %s: instructions (callgrind)\n",
                target == output ? "a file" : "/dev/null");
    std::printf("  %-9s %13s %10s %10s %15s\n", "", "total", "per value", "start-up",
                "net per value");
    std::vector<double> per_value;
    std::vector<double> less_start_up;
    for (size_t k = 0; k < workload.programs.size(); ++k) {
      const long total = Instructions(valgrind, workload.programs[k], workload.input, target, dir);
      const long start_up = Instructions(valgrind, empty.programs[k], empty.input, target, dir);
      per_value.push_back(static_cast<double>(total) / values);
      less_start_up.push_back(static_cast<double>(total - start_up) / values);
      std::printf("  %-9s %13ld %10.1f %10ld %15.1f\n", workload.programs[k].name, total,
                  per_value.back(), start_up, less_start_up.back());
    }
    for (const size_t k : {size_t{2}, size_t{3}}) {
      std::printf("  repair / %-9s %.2f per value (net %.2f)\n", workload.programs[k].name,
                  per_value[0] / per_value[k], less_start_up[0] / less_start_up[k]);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  long values = -1;
  int rounds = 7;
  bool instructions = false;
  std::string dir = "/tmp";
  for (int i = 1; i < argc; ++i) {
    const bool has_value = i + 1 < argc;
    if (std::strcmp(argv[i], "--instructions") == 0) {
      instructions = true;
    } else if (has_value && std::strcmp(argv[i], "--values") == 0) {
      values = std::atol(argv[++i]);
    } else if (has_value && std::strcmp(argv[i], "--rounds") == 0) {
      rounds = std::atoi(argv[++i]);
    } else if (has_value && std::strcmp(argv[i], "--dir") == 0) {
      dir = argv[++i];
    } else {
      std::fprintf(stderr, "usage: %s [--values N] [--rounds R] [--dir DIR] [--instructions]\n",
                   argv[0]);
      return 2;
    }
  }
  // Callgrind runs some fifty times slower, hence the smaller default there.
  if (values < 0) values = instructions ? 200000 : 2000000;
  const std::string input = dir + "/repair-bench-input.txt";
  const std::string output = dir + "/repair-bench-output.txt";
  const std::string reference_output = dir + "/repair-bench-reference.txt";
  const Workload workload = Prepare(argv[0], input, values, output);
  const std::vector<Program>& programs = workload.programs;
  std::printf("input: %ld values, %ld bytes; output %ld bytes; %ld cores\n", values,
              FileSize(input), workload.output_size, sysconf(_SC_NPROCESSORS_ONLN));
  RunOnce(programs[3].argv, input, reference_output);
  CompareOutputs(output, reference_output, values);
  std::remove(reference_output.c_str());

  if (instructions) {
    const std::string empty_input = dir + "/repair-bench-empty.txt";
    const Workload empty = Prepare(argv[0], empty_input, 0, output);
    CountInstructions(workload, empty, output, dir);
    std::remove(empty_input.c_str());
    std::remove(output.c_str());
    return 0;
  }

  std::printf("%d rounds\n", rounds);
  const int count = static_cast<int>(programs.size());
  std::vector<long> peak_rss(programs.size());
  for (const std::string& target : {output, std::string("/dev/null")}) {
    std::vector<std::vector<double>> times(programs.size());
    std::vector<std::vector<double>> ratios(programs.size());
    for (int round = 0; round < rounds; ++round) {
      std::vector<double> seconds(programs.size());
      for (const int which : RoundOrder(round, count)) {
        const size_t k = static_cast<size_t>(which);
        const Outcome outcome = RunOnce(programs[k].argv, input, target);
        seconds[k] = outcome.seconds;
        times[k].push_back(outcome.seconds);
        peak_rss[k] = std::max(peak_rss[k], outcome.max_rss_kib);
      }
      for (size_t k = 1; k < programs.size(); ++k) ratios[k].push_back(seconds[0] / seconds[k]);
    }
    std::printf("\nstdout to %s\n", target == output ? "a file" : "/dev/null");
    for (size_t k = 0; k < programs.size(); ++k) {
      const double median = Median(times[k]);
      std::printf("  %-9s median %8.3f s  %7.1f ns/value\n", programs[k].name, median,
                  median * 1e9 / static_cast<double>(values));
    }
    for (size_t k = 1; k < programs.size(); ++k) {
      std::printf("  repair / %-9s median ratio %.2f\n", programs[k].name, Median(ratios[k]));
    }
  }
  const long limit_kib = (8 * (values + 2) + 2 * 1024 * 1024) / 1024;
  std::printf("\npeak resident memory:");
  for (size_t k = 0; k < programs.size(); ++k) {
    std::printf(" %s %ld KiB%s", programs[k].name, peak_rss[k],
                k + 1 < programs.size() ? "," : "\n");
  }
  const PauseMemory pause = MemoryAtPause(programs[0].argv[0], input);
  if (pause.private_kib < 0) {
    std::printf(
        "repair's private memory at the final pause: unknown (no /proc/<pid>/smaps_rollup)\n");
  } else {
    std::printf(
        "repair's private memory at the final pause: %ld KiB of %ld KiB resident "
        "(the rest: shared pages of the program file and its libraries)\n",
        pause.private_kib, pause.resident_kib);
  }
  std::printf("repair's limit 8(N+2) + 2 MiB = %ld KiB\n", limit_kib);
  std::remove(output.c_str());
  return 0;
}

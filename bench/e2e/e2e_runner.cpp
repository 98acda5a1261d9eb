// End-to-end benchmark: runs repair, the floor program (only the obliged system
// calls) and the plain scanf/printf program on the same generated input,
// interleaved round by round, with standard output to a file and to /dev/null.
// Prints the medians, the medians of the per-round ratios and repair's peak
// resident memory.
//
//   e2e_runner [--values N] [--rounds R] [--dir DIR]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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
    std::fprintf(stderr, "%s ended with status %d\n", argv[0].c_str(), status);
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

}  // namespace

int main(int argc, char** argv) {
  long values = 2000000;
  int rounds = 7;
  std::string dir = "/tmp";
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--values") == 0) values = std::atol(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
    if (std::strcmp(argv[i], "--dir") == 0) dir = argv[i + 1];
  }
  const std::string repair = Beside(argv[0], "../src/repair");
  const std::string floor = Beside(argv[0], "e2e_floor");
  const std::string plain = Beside(argv[0], "e2e_plain");
  const std::string input = dir + "/repair-bench-input.txt";
  const std::string output = dir + "/repair-bench-output.txt";

  const std::string make = Beside(argv[0], "e2e_make_input") + " " + std::to_string(values) +
                           " > " + input;
  if (std::system(make.c_str()) != 0) return 1;
  RunOnce({repair}, input, output);
  const long output_size = FileSize(output);
  const std::string writes = std::to_string(values + 2);  // one per write statement
  std::printf("input: %ld values, %ld bytes; output %ld bytes; %d rounds; %ld cores\n", values,
              FileSize(input), output_size, rounds, sysconf(_SC_NPROCESSORS_ONLN));

  const std::vector<std::vector<std::string>> programs = {
      {repair}, {floor, std::to_string(output_size), writes}, {plain}};
  const char* names[] = {"repair", "floor", "plain"};
  long peak_rss = 0;
  for (const std::string& target : {output, std::string("/dev/null")}) {
    std::vector<double> times[3];
    std::vector<double> to_floor;
    std::vector<double> to_plain;
    for (int round = 0; round < rounds; ++round) {
      double seconds[3] = {};
      for (int k = 0; k < 3; ++k) {
        const int which = (round + k) % 3;  // A B C, B C A, C A B, ...
        const Outcome outcome = RunOnce(programs[static_cast<size_t>(which)], input, target);
        seconds[which] = outcome.seconds;
        times[which].push_back(outcome.seconds);
        if (which == 0) peak_rss = std::max(peak_rss, outcome.max_rss_kib);
      }
      to_floor.push_back(seconds[0] / seconds[1]);
      to_plain.push_back(seconds[0] / seconds[2]);
    }
    std::printf("\nstdout to %s\n", target == output ? "a file" : "/dev/null");
    for (int k = 0; k < 3; ++k) {
      const double median = Median(times[k]);
      std::printf("  %-7s median %8.3f s  %7.1f ns/value\n", names[k], median,
                  median * 1e9 / static_cast<double>(values));
    }
    std::printf("  repair / floor: median ratio %.2f\n", Median(to_floor));
    std::printf("  repair / plain: median ratio %.2f\n", Median(to_plain));
  }
  const long limit_kib = (8 * (values + 2) + 2 * 1024 * 1024) / 1024;
  std::printf("\nrepair peak resident memory: %ld KiB (limit 8(N+2) + 2 MiB = %ld KiB)\n",
              peak_rss, limit_kib);
  std::remove(output.c_str());
  return 0;
}

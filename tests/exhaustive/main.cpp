// Runs the sweeps on every core this process may use: exhaustive --fraction F
// --sweeps floats,short,long,means (all by default). Prints each sweep's
// progress and totals; exits 1 with the first difference described when the
// fast path and the general steps differ anywhere, 2 on a bad argument.
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "exhaustive/sweep.h"
#include "x87/fpu_fault.h"

namespace repair::exhaustive {
namespace {

using Clock = std::chrono::steady_clock;

unsigned UsableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  const int count = CPU_COUNT(&set);
  return count > 0 ? static_cast<unsigned>(count) : 1U;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// One sweep on `threads` threads: units taken in turn, each one's result
// kept at its place, so that the first difference reported is the first by
// unit whichever thread found it. A difference stops the taking of units.
bool RunSweep(const Sweep& sweep, double fraction, unsigned threads, std::uint64_t from_unit) {
  std::vector<UnitResult> results(static_cast<std::size_t>(sweep.units));
  std::atomic<std::uint64_t> next{from_unit};
  std::atomic<std::uint64_t> finished{0};
  std::atomic<std::uint64_t> cases{0};
  std::atomic<std::uint64_t> differences{0};
  std::atomic<bool> differed{false};
  const Clock::time_point start = Clock::now();
  std::printf("%s: %s, units %llu to %llu, fraction %g, %u threads\n", sweep.name, sweep.what,
              static_cast<unsigned long long>(from_unit),
              static_cast<unsigned long long>(sweep.units), fraction, threads);
  std::fflush(stdout);

  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (;;) {
        if (differed.load()) return;
        const std::uint64_t unit = next.fetch_add(1);
        if (unit >= sweep.units) return;
        UnitResult& result = results[static_cast<std::size_t>(unit)];
        result = sweep.run(unit, fraction);
        cases += result.cases;
        differences += result.differences;
        if (result.differences != 0) differed = true;
        ++finished;
      }
    });
  }
  // Progress every ten seconds until the workers are done.
  std::mutex mutex;
  std::condition_variable done_signal;
  bool done = false;
  std::thread reporter([&] {
    std::unique_lock lock(mutex);
    while (!done_signal.wait_for(lock, std::chrono::seconds(10), [&] { return done; })) {
      std::printf("  %s: %llu cases, %llu differences, %.1f%% of units, %.1f s\n", sweep.name,
                  static_cast<unsigned long long>(cases.load()),
                  static_cast<unsigned long long>(differences.load()),
                  100.0 * static_cast<double>(finished.load()) / static_cast<double>(sweep.units),
                  Seconds(start));
      std::fflush(stdout);
    }
  });
  for (std::thread& worker : workers) worker.join();
  {
    std::lock_guard lock(mutex);
    done = true;
  }
  done_signal.notify_one();
  reporter.join();

  UnitResult total;
  for (const UnitResult& result : results) total.Merge(result);
  std::printf("%s: %llu cases (%llu taken by the fast path), %llu differences, %.1f s\n",
              sweep.name, static_cast<unsigned long long>(total.cases),
              static_cast<unsigned long long>(total.taken),
              static_cast<unsigned long long>(total.differences), Seconds(start));
  if (total.differences != 0) {
    std::printf("%s: first difference: %s\n", sweep.name, total.first_difference.c_str());
  }
  std::fflush(stdout);
  return total.differences == 0;
}

int Usage(const char* program) {
  std::fprintf(
      stderr,
      "usage: %s [--fraction F (0 < F <= 1)] [--sweeps floats,short,long,means] [--from-unit N]\n",
      program);
  return 2;
}

}  // namespace
}  // namespace repair::exhaustive

int main(int argc, char** argv) {
  using namespace repair::exhaustive;
  double fraction = 1.0;
  std::string chosen = "floats,short,long,means";
  // The first sweep from this unit on: the rest of a run that was stopped.
  std::uint64_t from_unit = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fraction") == 0 && i + 1 < argc) {
      char* end = nullptr;
      fraction = std::strtod(argv[++i], &end);
      if (*end != '\0' || !(fraction > 0.0 && fraction <= 1.0)) return Usage(argv[0]);
    } else if (std::strcmp(argv[i], "--from-unit") == 0 && i + 1 < argc) {
      from_unit = std::strtoull(argv[++i], nullptr, 10);
    } else if (std::strcmp(argv[i], "--sweeps") == 0 && i + 1 < argc) {
      chosen = argv[++i];
    } else {
      return Usage(argv[0]);
    }
  }
  const Sweep* const all[] = {&FloatTextsSweep(), &ShortTokensSweep(), &LongTokensSweep(),
                              &MeansSweep()};
  std::vector<const Sweep*> sweeps;
  std::string rest = chosen + ",";
  for (std::size_t comma; (comma = rest.find(',')) != std::string::npos; rest.erase(0, comma + 1)) {
    const std::string name = rest.substr(0, comma);
    const Sweep* found = nullptr;
    for (const Sweep* sweep : all) {
      if (name == sweep->name) found = sweep;
    }
    if (found == nullptr) return Usage(argv[0]);
    sweeps.push_back(found);
  }

  // A fault of the unit unwinds to the case that made it, on its own thread.
  repair::x87::SetFpuFaultHandler(&ThrowFault);
  const unsigned threads = UsableCores();
  bool same = true;
  for (const Sweep* sweep : sweeps) {
    same = RunSweep(*sweep, fraction, threads, std::min(from_unit, sweep->units)) && same;
    from_unit = 0;
  }
  return same ? 0 : 1;
}

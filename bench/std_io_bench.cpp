// The cost of reaching the system calls through the table that tests can
// replace: a 128-byte push to /dev/null through WriteBytes, beside the same
// write called directly.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>

#include "platform/std_io.h"

namespace {

char g_buffer[128] = {};

void BM_WriteBytesThroughTable(benchmark::State& state) {
  const int fd = open("/dev/null", O_WRONLY);
  std::uint32_t written = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(repair::platform::WriteBytes(fd, g_buffer, sizeof g_buffer, &written));
  }
  close(fd);
}
BENCHMARK(BM_WriteBytesThroughTable);

void BM_WriteDirect(benchmark::State& state) {
  const int fd = open("/dev/null", O_WRONLY);
  for (auto _ : state) benchmark::DoNotOptimize(write(fd, g_buffer, sizeof g_buffer));
  close(fd);
}
BENCHMARK(BM_WriteDirect);

}  // namespace

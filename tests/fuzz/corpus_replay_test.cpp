// Every committed corpus input of every fuzz target, run through the target's
// checks in the normal suite: what the fuzzers once found stays fixed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"

namespace repair::fuzz {
namespace {

void RecordFailure(const char* target, const std::string& what) {
  ADD_FAILURE() << target << ": " << what;
}

// The name does triple duty: corpus subdirectory, label in failure messages and suffix of the test
// name, so it must be a valid gtest name too.
struct Target {
  const char* name;
  int (*check)(const std::uint8_t*, std::size_t);
};

class CorpusReplay : public testing::TestWithParam<Target> {};

TEST_P(CorpusReplay, EveryInputPassesTheChecks) {
  const std::filesystem::path dir = std::filesystem::path(REPAIR_FUZZ_CORPUS_DIR) / GetParam().name;
  ASSERT_TRUE(std::filesystem::is_directory(dir)) << dir;
  // Replaces the default sink, which aborts, so a broken input is recorded and the loop goes on to
  // the next one. The sink stays set after the test.
  SetFailureSink(&RecordFailure);
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream file(entry.path(), std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(file),
                                  std::istreambuf_iterator<char>()};
    // Adds the input's file name to each failure recorded during this pass, since the target's own
    // message does not carry it.
    SCOPED_TRACE(entry.path().filename().string());
    GetParam().check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++inputs;
  }
  // Without the count, a directory with no entries would pass with nothing checked.
  EXPECT_GT(inputs, 0) << "an empty corpus";
}

INSTANTIATE_TEST_SUITE_P(
    Targets, CorpusReplay,
    testing::Values(Target{"parse_fuzz", &CheckParse}, Target{"read_fuzz", &CheckRead},
                    Target{"format_fuzz", &CheckFormat}, Target{"program_fuzz", &CheckProgram},
                    Target{"fpu_fuzz", &CheckFpu}),
    [](const testing::TestParamInfo<Target>& target) { return std::string(target.param.name); });

}  // namespace
}  // namespace repair::fuzz

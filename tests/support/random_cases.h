// How many cases a randomized sweep of a test runs: all of them on the host,
// a quarter under a user-mode emulator, where each case costs some twenty
// times as much. The host's builds (release, sanitizers, every portable form)
// run the whole count, and the exhaustive sweeps cover the fast paths' spaces
// stratum by stratum on every architecture.
#pragma once

namespace repair::test_support {

constexpr int RandomCases(int on_the_host) {
#ifdef REPAIR_UNDER_EMULATOR
  return on_the_host / 4;
#else
  return on_the_host;
#endif
}

}  // namespace repair::test_support

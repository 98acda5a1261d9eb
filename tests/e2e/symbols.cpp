/*
 * Runs nm on the program under test and searches its text output for one function. The listing is
 * fetched on the first lookup and shared by later ones; when nm yields nothing, every lookup ends
 * in an empty range, which callers detect with Found().
 */
#include "e2e/symbols.h"

#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"
#include "support/linked_base.h"

namespace repair::e2e {
namespace {

std::string Listing() {
#ifdef REPAIR_NM
  const std::string nm = REPAIR_NM;  // the toolchain's own, for a cross build's program
#else
  const std::string nm = "nm";
#endif
  // With -S a sized symbol prints as address, size, type, name; one without a size has its fields
  // shifted, so the type test below rejects it.
  const std::string command = nm + " -C -S --defined-only " + ProgramPath() + " 2>/dev/null";
  // A fixed command on the test's own build output; no outside text reaches it.
  FILE* pipe = popen(command.c_str(), "r");  // NOLINT(cert-env33-c)
  if (pipe == nullptr) return {};
  std::string listing;
  char chunk[4096];
  for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) listing.append(chunk, n);
  pclose(pipe);
  return listing;
}

}  // namespace

Range FunctionRange(const std::string& name) {
  static const std::string listing = Listing();
  std::istringstream lines(listing);
  std::string line;
  const unsigned long base = test_support::LinkedBase(ProgramPath());
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, type;
    fields >> address >> size >> type;
    std::string symbol;
    std::getline(fields >> std::ws, symbol);
    // A bare "main" must match whole, while "ScaleInSteps(" with its namespace matches any
    // parameter list.
    const bool named = symbol == name || symbol.rfind(name + " [clone ", 0) == 0 ||
                       (name.back() == '(' && symbol.rfind(name, 0) == 0);
    if ((type == "T" || type == "t") && named) {
      // Linked at 0x400000, address 401136 with size 20 (both hex) gives 0x1136 up to, not
      // including, 0x1156.
      const unsigned long begin = std::stoul(address, nullptr, 16) - base;
      return Range{begin, begin + std::stoul(size, nullptr, 16)};
    }
  }
  return {};
}

}  // namespace repair::e2e

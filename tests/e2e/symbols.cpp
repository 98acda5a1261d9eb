#include "e2e/symbols.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/harness.h"

namespace repair::e2e {
namespace {

// A field of `size` bytes at `at` of the ELF file, in its own byte order.
std::uint64_t Field(const std::vector<unsigned char>& bytes, std::size_t at, std::size_t size,
                    bool big_endian) {
  std::uint64_t value = 0;
  if (at + size > bytes.size()) return 0;
  for (std::size_t i = 0; i < size; ++i) {
    const std::size_t k = big_endian ? i : size - 1 - i;
    value = (value << 8) | bytes[at + k];
  }
  return value;
}

// The program's load address in its own link-time addresses: 0 for a
// position-independent program, its first loaded segment otherwise. Either
// ELF class and byte order, as a cross build may give.
unsigned long LinkedBase(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  constexpr std::uint64_t kExecutable = 2;  // ET_EXEC; ET_DYN is position-independent
  constexpr std::uint64_t kLoad = 1;        // PT_LOAD
  if (bytes.size() < 64) return 0;
  const bool wide = bytes[4] == 2;        // EI_CLASS: ELFCLASS64
  const bool big_endian = bytes[5] == 2;  // EI_DATA: ELFDATA2MSB
  if (Field(bytes, 16, 2, big_endian) != kExecutable) return 0;
  const std::uint64_t phoff = wide ? Field(bytes, 32, 8, big_endian) : Field(bytes, 28, 4, big_endian);
  const std::uint64_t phentsize = Field(bytes, wide ? 54 : 42, 2, big_endian);
  const std::uint64_t phnum = Field(bytes, wide ? 56 : 44, 2, big_endian);
  std::uint64_t base = ~std::uint64_t{0};
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::size_t at = static_cast<std::size_t>(phoff + i * phentsize);
    if (Field(bytes, at, 4, big_endian) != kLoad) continue;
    const std::uint64_t vaddr = wide ? Field(bytes, at + 16, 8, big_endian) : Field(bytes, at + 8, 4, big_endian);
    if (vaddr < base) base = vaddr;
  }
  return base == ~std::uint64_t{0} ? 0 : static_cast<unsigned long>(base & ~std::uint64_t{0xFFF});
}

std::string Listing() {
#ifdef REPAIR_NM
  const std::string nm = REPAIR_NM;  // the toolchain's own, for a cross build's program
#else
  const std::string nm = "nm";
#endif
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
  const unsigned long base = LinkedBase(ProgramPath());
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string address, size, type;
    fields >> address >> size >> type;
    std::string symbol;
    std::getline(fields >> std::ws, symbol);
    const bool named = symbol == name || symbol.rfind(name + " [clone ", 0) == 0 ||
                       (name.back() == '(' && symbol.rfind(name, 0) == 0);
    if ((type == "T" || type == "t") && named) {
      const unsigned long begin = std::stoul(address, nullptr, 16) - base;
      return Range{begin, begin + std::stoul(size, nullptr, 16)};
    }
  }
  return {};
}

}  // namespace repair::e2e

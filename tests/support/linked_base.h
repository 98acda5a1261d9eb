// Where a program expects to be loaded, read from its ELF file: what a code
// address minus a report's offset must give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <vector>

namespace repair::test_support {

// A field of `size` bytes at `at` of the ELF file, in its own byte order.
inline std::uint64_t ElfField(const std::vector<unsigned char>& bytes, std::size_t at,
                              std::size_t size, bool big_endian) {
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
inline unsigned long LinkedBase(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)),
                                         std::istreambuf_iterator<char>());
  constexpr std::uint64_t kExecutable = 2;  // ET_EXEC; ET_DYN is position-independent
  constexpr std::uint64_t kLoad = 1;        // PT_LOAD
  if (bytes.size() < 64) return 0;
  const bool wide = bytes[4] == 2;        // EI_CLASS: ELFCLASS64
  const bool big_endian = bytes[5] == 2;  // EI_DATA: ELFDATA2MSB
  if (ElfField(bytes, 16, 2, big_endian) != kExecutable) return 0;
  const std::uint64_t phoff =
      wide ? ElfField(bytes, 32, 8, big_endian) : ElfField(bytes, 28, 4, big_endian);
  const std::uint64_t phentsize = ElfField(bytes, wide ? 54 : 42, 2, big_endian);
  const std::uint64_t phnum = ElfField(bytes, wide ? 56 : 44, 2, big_endian);
  std::uint64_t base = ~std::uint64_t{0};
  for (std::uint64_t i = 0; i < phnum; ++i) {
    const std::size_t at = static_cast<std::size_t>(phoff + i * phentsize);
    if (ElfField(bytes, at, 4, big_endian) != kLoad) continue;
    const std::uint64_t vaddr =
        wide ? ElfField(bytes, at + 16, 8, big_endian) : ElfField(bytes, at + 8, 4, big_endian);
    if (vaddr < base) base = vaddr;
  }
  return base == ~std::uint64_t{0} ? 0 : static_cast<unsigned long>(base & ~std::uint64_t{0xFFF});
}

}  // namespace repair::test_support

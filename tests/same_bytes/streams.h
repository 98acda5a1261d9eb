// The shared input set of the same-bytes check: a few thousand standard-input
// streams for the program, drawn from a seeded generator, and one run of a
// million values. Every architecture's build is run on the same set and its
// output compared with the x86-64 build's, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace repair::same_bytes {

struct Stream {
  std::string label;  // the kind of stream, for the report of a difference
  std::string bytes;  // the whole of standard input
};

inline constexpr std::uint64_t kDefaultSeed = 0x5EED0F0A11B17E5ULL;

// The same seed gives the same streams, in the same order.
std::vector<Stream> MakeStreams(std::uint64_t seed);

}  // namespace repair::same_bytes

// What one build made of each input stream (standard output, standard error,
// how the process ended), kept in a file so that the records of two builds
// can be compared byte for byte.
//
// The file: one header line "same-bytes records seed <hex> streams <n>", then
// for each stream a line "<index> <label> status <s> out <bytes> err <bytes>",
// the output bytes, the error bytes and a line end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "same_bytes/streams.h"

namespace repair::same_bytes {

struct Record {
  std::string label;
  int status = -1;  // exit status 0 to 255, or kSignalled plus the signal number
  std::string out;
  std::string err;
};

inline constexpr int kSignalled = 256;

struct RecordSet {
  std::uint64_t seed = 0;
  std::vector<Record> records;
};

std::string SerializeRecords(const RecordSet& set);
// False, with the reason in `error`, when the text is not a records file.
bool ParseRecords(std::string_view text, RecordSet& set, std::string& error);

// The report's offset depends on where the build placed the code: the 8 hex
// digits after "in module repair at " become "########". Nothing else changes.
std::string MaskOffsets(std::string text);

// One line or a few for each stream whose masked records differ, at most
// `limit` of them; `total` gets the number of differing streams. The inputs,
// when given, are quoted for each difference. Sets that do not hold the same
// streams differ as a whole.
std::vector<std::string> CompareRecords(const RecordSet& expected, const RecordSet& actual,
                                        const std::vector<Stream>* inputs, std::size_t limit,
                                        std::size_t& total);

// Bytes as a C string literal's body, cut to `limit` bytes.
std::string Escape(std::string_view bytes, std::size_t limit);

}  // namespace repair::same_bytes

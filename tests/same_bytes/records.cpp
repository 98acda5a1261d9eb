/*
 * Turns a set of recorded runs into text, reads that text back, and compares two such sets.
 * SerializeRecords and ParseRecords are a pair: the word order, number bases and line ends of one
 * must match what the other checks. Output bytes are stored raw behind their lengths, so they may
 * hold line ends and zero bytes. CompareRecords masks code offsets first, then describes what
 * still differs, with the bytes around the first difference escaped for printing.
 */
#include "same_bytes/records.h"

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <system_error>
#include <utility>

namespace repair::same_bytes {
namespace {

// The closing blank belongs to the prefix, so the character after a match is the first digit of
// the offset.
constexpr std::string_view kModulePrefix = "in module repair at ";
constexpr std::size_t kOffsetDigits = 8;

// Splits at blanks and drops empty pieces, so "a  b" gives two words. The results are views into
// the caller's text and are valid only while that text is alive and unchanged.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  for (std::size_t at = 0; at < line.size();) {
    const std::size_t end = std::min(line.find(' ', at), line.size());
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The whole word as a number, or false.
template <typename T>
bool Number(std::string_view word, T& value, int base = 10) {
  // from_chars skips no blanks and stops at the first character that is not a digit, so comparing
  // the stop with the end refuses "12x". An empty word or a value too large for the type fails
  // through the error code.
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, value, base);
  return error == std::errc{} && stop == end;
}

// Lower-case digits are left out on purpose: MaskOffsets must leave "00001a2c" as a visible
// difference.
bool IsUpperHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

// Undoes the status coding: 267 is 256 + 11 and reads "signal 11", while 1 reads "exit 1".
std::string StatusText(int status) {
  return status >= kSignalled ? "signal " + std::to_string(status - kSignalled)
                              : "exit " + std::to_string(status);
}

// The bytes around the first difference of two texts, both sides.
std::string DescribeDifference(const char* what, const std::string& expected,
                               const std::string& actual) {
  // When one text is the beginning of the other, the scan stops at the shorter length, and that is
  // the byte reported.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  // Starts up to 24 bytes early to show some context: a difference at byte 50 is quoted from byte
  // 26, one at byte 10 from byte 0.
  const std::size_t from = at > 24 ? at - 24 : 0;
  constexpr std::size_t kWindow = 64;
  return std::string("  ") + what + " differs at byte " + std::to_string(at) + " (lengths " +
         std::to_string(expected.size()) + " and " + std::to_string(actual.size()) +
         ") from byte " + std::to_string(from) + ":\n    expected \"" +
         Escape(std::string_view(expected).substr(std::min(from, expected.size())), kWindow) +
         "\"\n    actual   \"" +
         Escape(std::string_view(actual).substr(std::min(from, actual.size())), kWindow) + "\"\n";
}

}  // namespace

// The limit counts input bytes, not printed characters; a single byte 0xFF already prints as four.
std::string Escape(std::string_view bytes, std::size_t limit) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    // Where char is signed, 0xFF would be negative and would print as more than two hex digits
    // without this cast.
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\' || c == '"') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      text += hex;
    } else {
      text += static_cast<char>(c);
    }
  }
  // The dots mean that bytes were left out; a text of exactly `limit` bytes gets none.
  if (bytes.size() > limit) text += "...";
  return text;
}

std::string SerializeRecords(const RecordSet& set) {
  std::string text;
  // snprintf cuts what does not fit, so a label must be short enough for this line. It must also
  // be a single word, because the parser counts words.
  char line[160];
  std::snprintf(line, sizeof line, "same-bytes records seed %016" PRIX64 " streams %zu\n", set.seed,
                set.records.size());
  text += line;
  for (std::size_t i = 0; i < set.records.size(); ++i) {
    const Record& record = set.records[i];
    std::snprintf(line, sizeof line, "%zu %s status %d out %zu err %zu\n", i, record.label.c_str(),
                  record.status, record.out.size(), record.err.size());
    text += line;
    text += record.out;
    text += record.err;
    // This line end is not part of the output; the parser looks for it to confirm that the two
    // lengths were right.
    text += '\n';
  }
  return text;
}

// The set is emptied first and filled as records are read, so after a failure it may hold the
// records before the damage. `error` is written only on failure.
bool ParseRecords(std::string_view text, RecordSet& set, std::string& error) {
  set = RecordSet{};
  std::size_t at = 0;
  const auto next_line = [&](std::string& line) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;
    line = std::string(text.substr(at, end - at));
    at = end + 1;
    return true;
  };
  std::string line;
  std::vector<std::string_view> words;
  std::size_t count = 0;
  // The order of the tests matters: the words are replaced right after the line they point into,
  // and their number is checked before any is indexed.
  if (!next_line(line) || (words = Words(line)).size() != 6 || words[0] != "same-bytes" ||
      words[1] != "records" || words[2] != "seed" || !Number(words[3], set.seed, 16) ||
      words[4] != "streams" || !Number(words[5], count)) {
    error = "not a records file";
    return false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::size_t index = 0;
    std::size_t out = 0;
    std::size_t err = 0;
    Record record;
    // Each length is compared with what remains after subtracting the part before it, never added
    // up first, so a huge number in the file cannot overflow the check. At least one byte must be
    // left for the closing line end.
    if (!next_line(line) || (words = Words(line)).size() != 8 || !Number(words[0], index) ||
        index != i || words[2] != "status" || !Number(words[3], record.status) ||
        words[4] != "out" || !Number(words[5], out) || words[6] != "err" ||
        !Number(words[7], err) || out > text.size() - at || err > text.size() - at - out ||
        text.size() - at - out - err < 1 || text[at + out + err] != '\n') {
      error = "record " + std::to_string(i) + " is damaged";
      return false;
    }
    record.label = std::string(words[1]);
    record.out = std::string(text.substr(at, out));
    record.err = std::string(text.substr(at + out, err));
    at += out + err + 1;
    set.records.push_back(std::move(record));
  }
  if (at != text.size()) {
    error = "bytes after the last record";
    return false;
  }
  return true;
}

std::string MaskOffsets(std::string text) {
  for (std::size_t at = text.find(kModulePrefix); at != std::string::npos;
       at = text.find(kModulePrefix, at)) {
    at += kModulePrefix.size();
    // Fewer than eight characters remain, too few for an offset and also for another prefix, so
    // the search can stop.
    if (text.size() - at < kOffsetDigits) break;
    bool digits = true;
    for (std::size_t i = 0; i < kOffsetDigits; ++i) digits = digits && IsUpperHex(text[at + i]);
    // Eight characters replace eight, so byte positions in the masked text are also those of the
    // original output.
    if (digits) text.replace(at, kOffsetDigits, kOffsetDigits, '#');
  }
  return text;
}

std::vector<std::string> CompareRecords(const RecordSet& expected, const RecordSet& actual,
                                        const std::vector<Stream>* inputs, std::size_t limit,
                                        std::size_t& total) {
  std::vector<std::string> differences;
  total = 0;
  // Comparing stream by stream means something only for the same inputs, so a mismatch here counts
  // as a single difference.
  if (expected.seed != actual.seed || expected.records.size() != actual.records.size()) {
    total = 1;
    differences.push_back("the records are of different input sets (seed or number of streams)\n");
    return differences;
  }
  for (std::size_t i = 0; i < expected.records.size(); ++i) {
    const Record& want = expected.records[i];
    const Record& got = actual.records[i];
    const std::string want_out = MaskOffsets(want.out);
    const std::string got_out = MaskOffsets(got.out);
    const std::string want_err = MaskOffsets(want.err);
    const std::string got_err = MaskOffsets(got.err);
    if (want.label == got.label && want.status == got.status && want_out == got_out &&
        want_err == got_err) {
      continue;
    }
    // Counting goes on past the limit: with 12 differing streams and a limit of 10, ten are
    // described and `total` is 12.
    if (++total > limit) continue;
    std::string text = "stream " + std::to_string(i) + " (" + want.label + ")";
    if (inputs != nullptr && i < inputs->size())
      text += ", input \"" + Escape((*inputs)[i].bytes, 160) + "\"";
    text += "\n";
    if (want.label != got.label) text += "  label " + want.label + " against " + got.label + "\n";
    if (want.status != got.status) {
      text += "  expected " + StatusText(want.status) + ", actual " + StatusText(got.status) + "\n";
    }
    if (want_out != got_out) text += DescribeDifference("standard output", want_out, got_out);
    if (want_err != got_err) text += DescribeDifference("standard error", want_err, got_err);
    differences.push_back(std::move(text));
  }
  return differences;
}

}  // namespace repair::same_bytes

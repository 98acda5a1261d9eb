/*
 * Checks the records code on a small hand-made set: masking of offsets, the trip to text and back,
 * refusal of damaged text, and the comparison. The comparison tests copy the sample, change one
 * thing and look at the count and wording that come back. Byte positions in the cases are counted
 * in the sample's texts, so editing those texts means recounting them. The last test covers the
 * input streams, which must depend on the seed alone.
 */
#include "same_bytes/records.h"

#include <gtest/gtest.h>

#include <string>

#include "same_bytes/streams.h"

namespace repair::same_bytes {
namespace {

TEST(MaskOffsets, OnlyTheEightDigitsAfterTheModuleName) {
  struct Case {
    const char* text;
    const char* masked;
  };
  // The eight characters after the prefix must all be upper-case hex digits. "0001A2C." fails
  // because its eighth character is the full stop, "00001a2c" because of its lower-case letters,
  // and "0000" because the text ends too early.
  const Case cases[] = {
      {"N: Exception EInOutError in module repair at 00010FBC.\r\nInvalid numeric input.\r\n",
       "N: Exception EInOutError in module repair at ########.\r\nInvalid numeric input.\r\n"},
      {"in module repair at 00001A2C. in module repair at FFFFFFFF.",
       "in module repair at ########. in module repair at ########."},
      // Digits go on past eight: the ninth is left to differ.
      {"in module repair at 0000000000401A2C.", "in module repair at ########00401A2C."},
      {"in module repair at 0001A2C.", "in module repair at 0001A2C."},
      {"in module repair at 00001a2c.", "in module repair at 00001a2c."},
      {"in module other at 00001A2C.", "in module other at 00001A2C."},
      {"Runtime error 216 at 00401000\r\n", "Runtime error 216 at 00401000\r\n"},
      {"Access violation at address 00401000 in module 'repair'.",
       "Access violation at address 00401000 in module 'repair'."},
      {"in module repair at 0000", "in module repair at 0000"},
  };
  for (const Case& c : cases) EXPECT_EQ(MaskOffsets(c.text), c.masked) << c.text;
}

// Four records for different needs: plain output, an error report with an offset to mask, bytes
// that could confuse a line-based reader, and a run ended by a signal with no output.
RecordSet Sample() {
  RecordSet set;
  set.seed = 0x1234;
  // The explicit length 4 keeps the binary output whole, since a string built from the bare
  // literal would end at its leading zero byte. Its line ends check that the parser goes by
  // lengths.
  set.records = {
      {"fixed", 0, std::string("N: a:\r\n1.00 2.00 1.00 ", 22), ""},
      {"ending", 1, "N: ",
       "Exception EInOutError in module repair at 00010FBC.\r\nInvalid numeric input.\r\n\r\n"},
      {"binary", 1, std::string("\0\n\x1A\xFF", 4), std::string("\n\n", 2)},
      {"empty", kSignalled + 11, "", ""},
  };
  return set;
}

TEST(Records, SurviveTheirFileForm) {
  const RecordSet set = Sample();
  RecordSet parsed;
  std::string error;
  ASSERT_TRUE(ParseRecords(SerializeRecords(set), parsed, error)) << error;
  // Starts at a wrong value so that the 0 below must have been stored by CompareRecords.
  std::size_t total = 99;
  EXPECT_TRUE(CompareRecords(set, parsed, nullptr, 10, total).empty());
  EXPECT_EQ(total, 0U);
  ASSERT_EQ(parsed.records.size(), set.records.size());
  EXPECT_EQ(parsed.seed, 0x1234U);
  // Checked directly as well, because CompareRecords looks at masked texts rather than the raw
  // bytes.
  EXPECT_EQ(parsed.records[2].out, set.records[2].out);
  EXPECT_EQ(parsed.records[3].status, kSignalled + 11);
}

TEST(Records, DamagedFileIsRefused) {
  const std::string text = SerializeRecords(Sample());
  RecordSet parsed;
  std::string error;
  // The lost byte is the line end after the last record. The next two calls fail for other
  // reasons: a byte too many at the end, and no header line.
  EXPECT_FALSE(ParseRecords(text.substr(0, text.size() - 1), parsed, error));
  EXPECT_FALSE(ParseRecords(text + "x", parsed, error));
  EXPECT_FALSE(ParseRecords("", parsed, error));
}

TEST(CompareRecords, AnyByteOrStatusThatDiffersIsReported) {
  const RecordSet expected = Sample();
  struct Case {
    std::size_t record;
    void (*change)(Record&);
    const char* said;
  };
  // Removing the last of 22 bytes makes the shorter length, 21, the reported position. In the
  // error text the prefix ends at byte 42 and the offset fills 42 to 49, so a change at 50 lies
  // just outside the mask.
  const Case cases[] = {
      {0, [](Record& r) { r.out[10] = '1'; }, "standard output differs at byte 10"},
      {0, [](Record& r) { r.out.pop_back(); }, "standard output differs at byte 21"},
      {1, [](Record& r) { r.err[0] = 'e'; }, "standard error differs at byte 0"},
      {1, [](Record& r) { r.err[50] = '0'; },
       "standard error differs at byte 50"},  // the '.' after the offset
      {2, [](Record& r) { r.out[3] = '\xFE'; }, "standard output differs at byte 3"},
      {1, [](Record& r) { r.status = 0; }, "expected exit 1, actual exit 0"},
      {3, [](Record& r) { r.status = kSignalled + 6; }, "expected signal 11, actual signal 6"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case keeps earlier changes out, so exactly one stream may differ.
    RecordSet actual = expected;
    c.change(actual.records[c.record]);
    std::size_t total = 0;
    const std::vector<std::string> differences =
        CompareRecords(expected, actual, nullptr, 10, total);
    EXPECT_EQ(total, 1U) << c.said;
    ASSERT_EQ(differences.size(), 1U) << c.said;
    EXPECT_NE(differences[0].find("stream " + std::to_string(c.record)), std::string::npos)
        << differences[0];
    EXPECT_NE(differences[0].find(c.said), std::string::npos) << differences[0];
  }
}

TEST(CompareRecords, ReportOffsetsMayDifferAndNothingElse) {
  const RecordSet expected = Sample();
  RecordSet actual = expected;
  // "Exception EInOutError " is 22 bytes and "in module repair at " another 20, which puts the
  // offset at byte 42.
  actual.records[1].err.replace(42, 8, "0000ABCD");
  std::size_t total = 0;
  EXPECT_TRUE(CompareRecords(expected, actual, nullptr, 10, total).empty());
  // One lower-case digit is enough to leave this side unmasked, so its digits now stand against
  // "########".
  actual.records[1].err.replace(42, 8, "0000ABCd");
  EXPECT_EQ(CompareRecords(expected, actual, nullptr, 10, total).size(), 1U);
}

TEST(CompareRecords, DifferentInputSetsDifferAsAWhole) {
  const RecordSet expected = Sample();
  RecordSet actual = expected;
  actual.seed = 1;
  std::size_t total = 0;
  EXPECT_EQ(CompareRecords(expected, actual, nullptr, 10, total).size(), 1U);
  // Restores the seed, so the second check fails on the number of records alone, three against
  // four.
  actual = expected;
  actual.records.pop_back();
  EXPECT_EQ(CompareRecords(expected, actual, nullptr, 10, total).size(), 1U);
}

// The compare step regenerates the inputs to quote them: the same seed must
// give the same streams.
TEST(MakeStreams, SameSeedSameStreams) {
  const std::vector<Stream> first = MakeStreams(kDefaultSeed);
  const std::vector<Stream> again = MakeStreams(kDefaultSeed);
  ASSERT_EQ(first.size(), again.size());
  for (std::size_t i = 0; i < first.size(); ++i) ASSERT_EQ(first[i].bytes, again[i].bytes) << i;
  // A neighbouring seed must change the stream, or the loop above would also pass for a generator
  // that ignores its seed. Index 100 needs at least 101 streams.
  EXPECT_NE(MakeStreams(kDefaultSeed + 1)[100].bytes, first[100].bytes);
}

}  // namespace
}  // namespace repair::same_bytes

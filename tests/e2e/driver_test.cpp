// Normal runs of the program: exact bytes and exit status on every kind of
// standard input and output a user can give it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/harness.h"

namespace repair::e2e {
namespace {

constexpr const char* kPrompt = "N: ";
// The header starts with the prompt because the program does not echo the count it reads, so
// nothing stands between "N: " and "a:".
constexpr const char* kHeader = "N: a:\r\n";

struct Example {
  const char* name;
  std::string input;
  std::string output;
};

// The values repeat as 1234.5, -7.25, 1234.5. Of the two line ends at the close, the first
// finishes the line of values and the second is the line the final pause waits for; tests that
// study the pause cut off those last two bytes.
std::string LongInput(int count) {
  std::string input = std::to_string(count) + "\r\n";
  for (int i = 0; i < count; ++i) input += (i % 3 == 1 ? "-7.25 " : "1234.5 ");
  return input + "\r\n\r\n";
}

// Each negative value here sits between two 1234.5: the mean is 1234.5 again.
std::string LongOutput(int count) {
  std::string output = kHeader;
  for (int i = 0; i < count; ++i) {
    // A negative value in last place has one neighbour, and the other counts as 0: (1234.5 + 0) /
    // 2 = 617.25. That needs a count with count % 3 == 2; with 400 the last index is 399, a
    // 1234.5.
    output += (i % 3 == 1 && i + 1 == count) ? "617.25 " : "1234.50 ";
  }
  return output;
}

// Each negative value is replaced by half the sum of its neighbours as they were read, with 0
// beyond either end. In "adjacent", -2 becomes (4 - 6) / 2 = -1 and -6 becomes (-2 + 8) / 2 = 3;
// taking the already replaced -1 would give 3.5.
const std::vector<Example>& Examples() {
  static const std::vector<Example> examples = {
      {"edges", "3\r\n-1 2 -4\r\n\r\n", std::string(kHeader) + "1.00 2.00 1.00 "},
      {"adjacent", "4\r\n4 -2 -6 8\r\n\r\n", std::string(kHeader) + "4.00 -1.00 3.00 8.00 "},
      {"all_negative", "3\r\n-1 -1 -1\r\n\r\n", std::string(kHeader) + "-0.50 -1.00 -0.50 "},
      {"single", "1\r\n-5\r\n\r\n", std::string(kHeader) + "0.00 "},
      {"count_line_rest", "2 5 6\r\n1 -3\r\n\r\n", std::string(kHeader) + "1.00 0.50 "},
      {"fractions", "3\r\n1.5 -0.25 2\r\n\r\n", std::string(kHeader) + "1.50 1.75 2.00 "},
      {"long", LongInput(400), LongOutput(400)},
  };
  return examples;
}

class WorkedExamples : public ::testing::TestWithParam<std::tuple<Stdin, Stdout>> {};

TEST_P(WorkedExamples, ExactBytesAndStatusZero) {
  const auto [in, out] = GetParam();
  // One test walks through the whole table, so the checks are EXPECT and carry the example's name:
  // a mismatch is identified and the rest still run.
  for (const Example& example : Examples()) {
    RunOptions options;
    options.input = example.input;
    options.in = in;
    options.out = out;
    const RunResult result = RunProgram(options);
    EXPECT_TRUE(result.exited && result.status == 0) << example.name << ": " << Describe(result);
    EXPECT_EQ(result.out, example.output) << example.name;
    EXPECT_EQ(result.err, "") << example.name;
  }
}

// Two inputs times three outputs make six runs of the table. Stdin::kTerminal is left out because
// the harness throws for a terminal input without a terminal output.
INSTANTIATE_TEST_SUITE_P(Channels, WorkedExamples,
                         ::testing::Combine(::testing::Values(Stdin::kFile, Stdin::kPipe),
                                            ::testing::Values(Stdout::kFile, Stdout::kPipe,
                                                              Stdout::kTerminal)),
                         [](const auto& param_info) {
                           const char* in =
                               std::get<0>(param_info.param) == Stdin::kFile ? "FileIn" : "PipeIn";
                           const Stdout out = std::get<1>(param_info.param);
                           const char* to = out == Stdout::kFile   ? "FileOut"
                                            : out == Stdout::kPipe ? "PipeOut"
                                                                   : "TerminalOut";
                           return std::string(in) + to;
                         });

TEST(NormalRuns, EdgeCases) {
  // Several rows pin arithmetic limits. 1e308 + 1e308 overflows a double, yet the expected mean is
  // 1e308, so adding first and halving after would not do in double. -0 is not below zero and
  // stays, while -5e-324 is and becomes (2 + 4) / 2 = 3. Values the input does not supply count as
  // 0: with "3" and "-1 2" the first prints (0 + 2) / 2 = 1.00 and the third 0.00.
  const Example cases[] = {
      {"count 0", "0\r\n\r\n\r\n", kHeader},
      {"count -1", "-1\r\n\r\n\r\n", kHeader},
      {"count -2", "-2\r\n\r\n\r\n", kHeader},
      {"values after the count on its line are dropped", "3 -1 2 -4\r\n5 6 7\r\n\r\n",
       std::string(kHeader) + "5.00 6.00 7.00 "},
      {"one value per line", "3\r\n-1\r\n2\r\n-4\r\n\r\n",
       std::string(kHeader) + "1.00 2.00 1.00 "},
      {"values across lines", "4\r\n4\r\n-2 -6\r\n\r\n8\r\n\r\n",
       std::string(kHeader) + "4.00 -1.00 3.00 8.00 "},
      {"extra tokens after the last value", "2\r\n1 -3 99 junk\r\n\r\n",
       std::string(kHeader) + "1.00 0.50 "},
      {"negative zero stays", "3\r\n5 -0 7\r\n\r\n", std::string(kHeader) + "5.00 -0.00 7.00 "},
      {"smallest negative subnormal is replaced", "3\r\n2 -5e-324 4\r\n\r\n",
       std::string(kHeader) + "2.00 3.00 4.00 "},
      {"largest double", "1\r\n1.7976931348623158e308\r\n\r\n",
       std::string(kHeader) + " 1.8E+0308 "},
      {"mean of 1e308 and 1e308", "3\r\n1e308 -1 1e308\r\n\r\n",
       std::string(kHeader) + " 1.0E+0308  1.0E+0308  1.0E+0308 "},
      {"empty input", "", kHeader},
      {"count without line end", "3", std::string(kHeader) + "0.00 0.00 0.00 "},
      {"input ends inside the values", "3\r\n-1 2", std::string(kHeader) + "1.00 2.00 0.00 "},
      {"LF line ends", "2\n-2\n4\n\n", std::string(kHeader) + "2.00 4.00 "},
  };
  for (const Example& c : cases) {
    for (const Stdin in : {Stdin::kPipe, Stdin::kFile}) {
      RunOptions options;
      options.input = c.input;
      options.in = in;
      const RunResult result = RunProgram(options);
      EXPECT_TRUE(result.exited && result.status == 0) << c.name << ": " << Describe(result);
      EXPECT_EQ(result.out, c.output) << c.name;
      EXPECT_EQ(result.err, "") << c.name;
    }
  }
}

TEST(NormalRuns, ClosedInputFailsAfterThePrompt) {
  RunOptions options;
  options.in = Stdin::kClosed;
  const RunResult result = RunProgram(options);
  // The count cannot be read: the prompt still comes out, and the run ends
  // as a failure, not by a signal or a hang.
  EXPECT_TRUE(result.exited && result.status == 1) << Describe(result);
  // Only the prompt may appear: the rest of kHeader would mean that the run went on with a count
  // it never got.
  EXPECT_EQ(result.out, kPrompt);
}

TEST(NormalRuns, OutputToNullDevice) {
  RunOptions options;
  options.input = "3\r\n-1 2 -4\r\n\r\n";
  options.out = Stdout::kDevNull;
  const RunResult result = RunProgram(options);
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.err, "");
}

TEST(NormalRuns, TerminalAsBothInputAndOutput) {
  RunOptions options;
  options.input = "4\r\n4 -2 -6 8\r\n\r\n";
  options.in = Stdin::kTerminal;
  options.out = Stdout::kTerminal;
  const RunResult result = RunProgram(options);
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  // A raw terminal echoes nothing: the program itself writes no echo.
  EXPECT_EQ(result.out, std::string(kHeader) + "4.00 -1.00 3.00 8.00 ");
}

// The moments at which bytes appear.

TEST(Moments, TerminalShowsEachStatementAtOnce) {
  Interactive run(Stdout::kTerminal, Stdin::kTerminal);
  // WaitForText returns as soon as the text is there, so it cannot show that nothing follows. The
  // Poll after it listens for a full window and compares the whole output.
  ASSERT_TRUE(run.WaitForText(kPrompt)) << run.Output();
  EXPECT_EQ(run.Poll(), kPrompt);  // and nothing more while the count is awaited

  run.Send("3\r\n");
  ASSERT_TRUE(run.WaitForText(kHeader)) << run.Output();
  EXPECT_EQ(run.Poll(), kHeader);

  run.Send("-1 2\r\n");
  EXPECT_EQ(run.Poll(), kHeader);  // values are printed only once all are read
  run.Send("-4\r\n");
  const std::string all = std::string(kHeader) + "1.00 2.00 1.00 ";
  ASSERT_TRUE(run.WaitForText(all)) << run.Output();
  EXPECT_FALSE(run.HasExited());  // the pause waits for its line

  run.Send("\r\n");
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, all);
}

TEST(Moments, TerminalReceivesAllValuesBeforeThePause) {
  // On a pipe this run would hold back its last partial piece of 128 bytes.
  const int count = 400;
  const std::string expected = LongOutput(count);
  std::string input = LongInput(count);
  // Without the final line end the program prints everything and then waits in the pause, so its
  // output can be examined while it still runs.
  input.erase(input.size() - 2);

  Interactive run(Stdout::kTerminal);
  run.Send(input);
  run.WaitForBytes(expected.size());
  EXPECT_EQ(run.Poll(), expected);
  EXPECT_FALSE(run.HasExited());
  run.Send("\r\n");
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, expected);
}

TEST(Moments, PipeHoldsShortOutputUntilTheEnd) {
  Interactive run(Stdout::kPipe);
  run.Send("3\r\n-1 2 -4\r\n");
  // The whole output is 22 bytes, 7 of header and 15 of values. That is less than one piece of
  // 128, so on a pipe not even the prompt is seen yet.
  EXPECT_EQ(run.Poll(), "");
  EXPECT_FALSE(run.HasExited());
  run.Send("\r\n");
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, std::string(kHeader) + "1.00 2.00 1.00 ");
}

TEST(Moments, PipeReceivesWholePiecesOf128Bytes) {
  const int count = 400;
  const std::string expected = LongOutput(count);
  std::string input = LongInput(count);
  input.erase(input.size() - 2);  // all but the final line

  Interactive run(Stdout::kPipe);
  run.Send(input);
  // The header has 7 bytes and each of the 400 values 8, so expected has 3207: 25 whole pieces
  // make 3200, and the last 7 come out only at the end of the run.
  const std::size_t pieces = expected.size() / 128 * 128;
  run.WaitForBytes(pieces);
  EXPECT_EQ(run.Poll(), expected.substr(0, pieces));
  EXPECT_FALSE(run.HasExited());
  // One read may pick up several pieces at once, so a size has to be a multiple of 128, not 128
  // itself.
  for (const std::size_t size : run.OutputReads()) EXPECT_EQ(size % 128, 0U) << size;

  run.Send("\r\n");
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, expected);
  ASSERT_FALSE(result.out_reads.empty());
  EXPECT_EQ(result.out_reads.back(), expected.size() % 128);
}

TEST(Moments, CountLineAloneDoesNotEndTheRun) {
  // With no values, the skip after the values still takes one whole line, and the pause another.
  Interactive run(Stdout::kTerminal);
  run.Send("0\r\n");
  ASSERT_TRUE(run.WaitForText(kHeader)) << run.Output();
  run.Send("1 2 3\r\n");
  EXPECT_FALSE(run.HasExited());
  run.Send("\r\n");
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, kHeader);
}

TEST(Moments, EndOfInputEndsThePause) {
  Interactive run(Stdout::kPipe);
  run.Send("2\r\n1 -3\r\n");
  EXPECT_FALSE(run.HasExited());
  run.CloseInput();
  // Waiting here, before Finish, shows that the end of input is enough to end the pause: no final
  // line is ever sent.
  ASSERT_TRUE(run.HasExited(std::chrono::seconds(10)));
  const RunResult result = run.Finish();
  EXPECT_TRUE(result.exited && result.status == 0) << Describe(result);
  EXPECT_EQ(result.out, std::string(kHeader) + "1.00 0.50 ");
}

}  // namespace
}  // namespace repair::e2e

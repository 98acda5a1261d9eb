// ReadInteger, ReadReal and SkipLine over a fake standard input of arbitrary
// bytes, delivered in reads of any size. Checked: a token is only bytes above
// 0x20, at most its cap, and its delimiter stays unread; 0x1A ends the input
// for good; the code stored matches the parse of the token; reading at the end
// gives 0 and stores nothing; overflow is the only fault.
#include <string>
#include <string_view>

#include "console/console_input.h"
#include "console/parse_integer.h"
#include "console/parse_real.h"
#include "console/pending_io_error.h"
#include "fuzz/fuzz_check.h"
#include "platform/fault.h"
#include "support/fault_injection.h"

namespace repair::fuzz {
namespace {

constexpr const char* kTarget = "read_fuzz";
constexpr std::uint16_t kProgramControlWord = 0x1332;

struct Reader {
  console::ConsoleInput input;
  int op = 0;  // 0: ReadInteger, 1: ReadReal, 2: SkipLine
  std::int32_t integer = 0;
  x87::Extended real;
};

void ReadBody(void* context) {
  auto* reader = static_cast<Reader*>(context);
  switch (reader->op) {
    case 0:
      reader->integer = console::ReadInteger(reader->input);
      break;
    case 1:
      reader->real = console::ReadReal(reader->input);
      break;
    default:
      console::SkipLine(reader->input);
      break;
  }
}

// How many bytes of the stream the channel has consumed.
std::size_t Consumed(const platform::FakeDescriptor& in, const console::ConsoleInput& input) {
  std::size_t buffered = input.end - input.position;
  if (in.end_reads > 0) --buffered;  // the 0x1A the channel put there itself
  return in.input_position - buffered;
}

}  // namespace

int CheckRead(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  platform::FakePlatform fake;
  fake.Stdin().input.assign(reinterpret_cast<const char*>(data + 2), size - 2);
  fake.Stdin().max_chunk = data[0] % 130;  // 0: whole buffers; 129: whole buffers too
  const std::string_view stream = fake.Stdin().input;
  const std::size_t end_of_input = std::min(stream.find('\x1A'), stream.size());
  std::uint8_t ops = data[1];

  Reader reader;
  console::MarkInputClosed(reader.input);
  std::size_t at = 0;
  int calls_at_end = 0;
  for (int step = 0; step < 4096; ++step) {
    reader.op = ops % 3;
    ops = static_cast<std::uint8_t>(ops * 37 + 11);
    console::PendingIoError() = 0;
    const std::uint32_t fault = RunCatchingFaults(kProgramControlWord, &ReadBody, &reader);
    const std::size_t now = Consumed(fake.Stdin(), reader.input);
    const std::string where = "step " + std::to_string(step) + " op " + std::to_string(reader.op) +
                              " at " + std::to_string(at) + ": " + Hex(data, size);
    if (now < at || now > end_of_input) {
      Fail(kTarget, "consumed " + std::to_string(now) + ", end " + std::to_string(end_of_input) +
                        ", " + where);
      return 0;
    }
    const std::string_view taken = stream.substr(at, now - at);
    const std::int32_t code = console::PendingIoError();
    if (code != 0 && code != console::kIoInvalidNumber)
      Fail(kTarget, "code " + std::to_string(code) + ", " + where);

    if (reader.op == 2) {
      if (fault != 0) Fail(kTarget, "SkipLine faulted, " + where);
      if (code != 0) Fail(kTarget, "SkipLine stored a code, " + where);
      // Everything up to and including the first LF, or up to the end.
      const std::size_t lf = stream.substr(at, end_of_input - at).find('\n');
      const std::size_t want = lf == std::string_view::npos ? end_of_input : at + lf + 1;
      if (now != want) Fail(kTarget, "SkipLine stopped at " + std::to_string(now) + ", " + where);
    } else {
      std::size_t blanks = 0;
      while (blanks < taken.size() && static_cast<std::uint8_t>(taken[blanks]) <= 0x20) ++blanks;
      const std::string_view token = taken.substr(blanks);
      const std::uint32_t cap = reader.op == 0 ? console::kIntegerTokenCap : console::kRealTokenCap;
      for (const char c : token) {
        if (static_cast<std::uint8_t>(c) <= 0x20)
          Fail(kTarget, "a delimiter inside the token, " + where);
      }
      if (token.size() > cap) Fail(kTarget, "token above its cap, " + where);
      if (token.empty()) {
        // Only at the end of input, with no code and a zero.
        if (now != end_of_input) Fail(kTarget, "no token before the end, " + where);
        if (code != 0) Fail(kTarget, "a code at the end of input, " + where);
        if (reader.op == 0 && reader.integer != 0)
          Fail(kTarget, "ReadInteger at the end is not 0, " + where);
        if (reader.op == 1 && !(reader.real == x87::Extended{}))
          Fail(kTarget, "ReadReal at the end is not +0, " + where);
      } else if (token.size() < cap &&
                 now<end_of_input&& static_cast<std::uint8_t>(stream[now])> 0x20) {
        Fail(kTarget, "the token stopped before a token byte, " + where);
      }
      if (fault != 0) {
        if (reader.op != 1 || fault != platform::kFaultFloatOverflow)
          Fail(kTarget, "fault, " + where);
        return 0;  // the program would end here
      }
      const bool valid =
          reader.op == 0 ? console::ParseInteger(token).valid : console::ParseReal(token).valid;
      if (!token.empty() && valid != (code == 0))
        Fail(kTarget, "code does not match the token, " + where);
    }
    at = now;
    // A few calls at the end of input show that it stays the end.
    if (at == end_of_input && ++calls_at_end > 3) break;
  }
  return 0;
}

}  // namespace repair::fuzz

REPAIR_FUZZ_TARGET(CheckRead)

#include "app/floating_point.h"

#include <algorithm>
#include <cstring>

#include "app/default_control_word.h"
#include "platform/process.h"
#include "platform/std_io.h"
#include "x87/fpu_state.h"

namespace repair::app {
namespace {

// The type the old platform reports for a Japanese keyboard.
constexpr std::int32_t kJapaneseKeyboard = 7;

class NoMaskSetting final : public MaskSettingSource {
 public:
  // Nothing here can name a keyboard type: 0 is the old query's answer for "unknown".
  std::int32_t KeyboardType(std::int32_t) override { return 0; }
  bool OpenKey() override { return false; }
  void QueryMaskValue(std::uint8_t*, std::uint32_t) override {}
  void CloseKey() override {}
};

// Nothing sensible can run under a setting the emulation does not have: a
// line on standard error, and status 3.
[[noreturn]] void RefuseControlWord(std::uint16_t word) {
  char line[80];
  const char* reason = x87::UnsupportedControl(word);
  const std::size_t length = std::min(std::strlen(reason), sizeof line - 1);
  std::copy_n(reason, length, line);
  line[length] = '\n';
  std::uint32_t written = 0;
  // Best effort: nothing more can be done when standard error is gone.
  static_cast<void>(platform::WriteBytes(platform::StdHandle(platform::kStdError), line,
                                         static_cast<std::uint32_t>(length + 1), &written));
  platform::ExitProcess(3);
}

}  // namespace

bool KeyboardTestPasses(MaskSettingSource& source) {
  if (source.KeyboardType(0) != kJapaneseKeyboard) return false;
  const std::int32_t subtype = source.KeyboardType(1) & 0xFF00;
  return subtype == 0x0D00 || subtype == 0x0400;
}

std::uint16_t ControlWordFromSetting(std::uint16_t word, MaskSettingSource& source) {
  if (!KeyboardTestPasses(source)) return word;
  std::uint32_t w = word;
  if (source.OpenKey()) {
    std::uint8_t bytes[4];
    for (unsigned i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(w >> (8 * i));
    // The query's own result is not looked at: a missing value leaves w as it was.
    source.QueryMaskValue(bytes, sizeof bytes);
    w = 0;
    for (unsigned i = 0; i < 4; ++i) w |= std::uint32_t{bytes[i]} << (8 * i);
    source.CloseKey();
  }
  // Only the six exception masks can change; precision and rounding stay.
  return static_cast<std::uint16_t>((word & 0xFFC0U) | (w & 0x003FU));
}

MaskSettingSource& PlatformMaskSettingSource() {
  static NoMaskSetting source;
  return source;
}

void InitFloatingPoint(MaskSettingSource& source) {
  DefaultControlWord = ControlWordFromSetting(DefaultControlWord, source);
  ResetFloatingPoint();
}

void InitFloatingPoint() {
  InitFloatingPoint(PlatformMaskSettingSource());
}

void ResetFloatingPoint() {
  if (!x87::ResetFpu(x87::CurrentFpu(), DefaultControlWord)) RefuseControlWord(DefaultControlWord);
}

}  // namespace repair::app

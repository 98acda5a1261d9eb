// The floating-point environment of the program: the control word that start-up
// loads, and the reset that the top-level handler performs before it reports.
#pragma once

#include <cstdint>

namespace repair::app {

// What the old platform offered for the mask setting: a keyboard-type query and
// a machine-wide settings store. Each call stands for one platform call.
class MaskSettingSource {
 public:
  virtual ~MaskSettingSource() = default;
  // 0: the keyboard type; 1: the subtype.
  virtual std::int32_t KeyboardType(std::int32_t which) = 0;
  // Opens the run-time support's machine-wide key for query only.
  virtual bool OpenKey() = 0;
  // Copies up to `capacity` bytes of the mask value to `bytes`, lowest byte
  // first, and leaves the rest as they were; nothing when the value is missing.
  virtual void QueryMaskValue(std::uint8_t* bytes, std::uint32_t capacity) = 0;
  virtual void CloseKey() = 0;
};

// The mask setting applies only on one class of machine: type 7 with these subtypes.
bool KeyboardTestPasses(MaskSettingSource& source);

// DefaultControlWord with its six mask bits replaced by the setting's, when the
// keyboard test passes; unchanged otherwise, and when the key or value is missing.
std::uint16_t ControlWordFromSetting(std::uint16_t word, MaskSettingSource& source);

// This platform's source: there is no keyboard-type query, so the test fails
// and nothing is ever read.
MaskSettingSource& PlatformMaskSettingSource();

// Applies the setting to DefaultControlWord, then resets the unit.
void InitFloatingPoint(MaskSettingSource& source);
// Start-up's step, with the platform's source.
void InitFloatingPoint();

// Empties the unit, clears its flags and pending faults, loads DefaultControlWord.
void ResetFloatingPoint();

}  // namespace repair::app

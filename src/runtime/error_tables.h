// The kinds table and the I/O table. Their message columns are filled from the
// string table once, at start-up, before the translation is installed.
#pragma once

#include <cstdint>

#include "runtime/error_classes.h"
#include "runtime/run_error.h"
#include "runtime/string_table.h"

namespace repair::runtime {

inline constexpr std::size_t kTableMessageCapacity = 64;

// A row of the kinds table from kind 3 on: the class to create and its message.
struct TExceptRec {
  RunErrorKind kind;
  TObject* (*create)(const char* message);
  TextId text;
  char message[kTableMessageCapacity];
};

// A row of the I/O table.
struct TErrorRec {
  std::int32_t code;
  TextId text;
  char message[kTableMessageCapacity];
};

void LoadErrorTexts();

// The kinds table's row of a kind from 3 on; null for kinds 0 to 2 and for
// numbers that are no kind of this system.
const TExceptRec* ExceptRecord(RunErrorKind kind);

// The I/O table's message for a code, searched from the first row; null when
// no row has the code.
const char* IoErrorMessage(std::int32_t code);

// The number the "Runtime error" fallback prints and exits with. Kind 0 takes
// its number from the pending code, so it has none of its own here (0);
// kind 22 and any number that is no kind of this system get 255.
std::uint8_t RunErrorNumber(RunErrorKind kind);

}  // namespace repair::runtime

#include "app/driver.h"

#include <cstdint>

#include "app/replacement.h"
#include "app/value_array.h"
#include "console/console_input.h"
#include "console/console_output.h"
#include "runtime/check_io.h"
#include "x87/extended.h"
#include "x87/fpu.h"
#include "x87/fpu_state.h"

namespace repair::app {

void RunDriver() {
  console::ConsoleOutput& out = console::StdOutput();
  console::ConsoleInput& in = console::StdInput();
  // The unit for the loops below, as they take it best.
  x87::FpuState& fpu = x87::RunningFpu();

  // No line end: the count is typed on the prompt's line.
  console::WriteText(out, "N: ");
  console::EndWrite(out);
  runtime::CheckIo();

  // The rest of the count's line is discarded, numbers included.
  const std::int32_t count = console::ReadInteger(in);
  console::SkipLine(in);
  runtime::CheckIo();

  const ValueArray values = CreateValueArray(count);

  console::WriteText(out, "a:");
  console::WriteLineEnd(out);
  runtime::CheckIo();

  // The value for the reads that leave their store to the loop: set by them.
  x87::Extended value;
  for (std::int32_t i = 1; i <= count; ++i) {
    std::uint64_t cell;  // set by the read, or stored from its value
    // Stored before CheckIo: a value too large for a double faults here.
    if (!console::ReadRealStored(in, fpu, cell, value)) cell = x87::FpuToDouble(fpu, value);
    values.cells[i] = cell;
    runtime::CheckIo();
  }
  // Also when there are no values: then it takes one whole line.
  console::SkipLine(in);
  runtime::CheckIo();

  if (count > 0) ReplaceNegatives(fpu, values.cells, count);

  if (count > 0) {
    console::ValueStatements statements(out, fpu);
    // Cells 1 to count; the guard cell after them ends the walk.
    const std::uint64_t* const end = values.cells + count + 1;
    for (const std::uint64_t* at = values.cells + 1; at != end; ++at) {
      statements.Write(*at, 0, 2, ' ');
      if (statements.CheckDue()) runtime::CheckIo();
    }
  }

  // The pause: one more line, or the end of input.
  console::SkipLine(in);
  runtime::CheckIo();
}

}  // namespace repair::app

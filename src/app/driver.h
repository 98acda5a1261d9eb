// The program's own sequence: prompt, count, array, values, replacement,
// output, pause. Every input or output statement is closed by CheckIo.
#pragma once

namespace repair::app {

// Runs from the first prompt to the final pause; errors end the process from
// inside. Kept out of line: reports charge their errors to code inside it.
[[gnu::noinline]] void RunDriver();

}  // namespace repair::app

/*
 * Starts off, and while it is off ReportUnhandledError writes nothing.
 */
#include "runtime/console_mode.h"

namespace repair::runtime {

bool ConsoleMode = false;

}  // namespace repair::runtime

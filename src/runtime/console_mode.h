// Set by the driver as its first action: reports go to the standard channels as text.
#pragma once

namespace repair::runtime {

extern bool ConsoleMode;

}  // namespace repair::runtime

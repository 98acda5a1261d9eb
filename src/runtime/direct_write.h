// Messages that bypass the buffered channels: one write of the text, then CR LF
// in a second write, straight to a standard handle.
#pragma once

#include <cstddef>

namespace repair::runtime {

// `selector` is a standard-handle selector (platform::kStdOutput, kStdError).
// Nothing more can be done when the handle is gone or a write fails: the
// results are ignored. Safe in a signal handler.
void WriteTextAndLineEnd(int selector, const char* text, std::size_t length);

}  // namespace repair::runtime

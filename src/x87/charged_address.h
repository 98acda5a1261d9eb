// The code address an error is charged to: the return address of a raise
// that is called out of line at the failing operation itself. The raise is
// REPAIR_OPAQUE, so it is never inlined, cloned, or merged with a twin
// because it is known to end the run; inlining the operation into its
// caller then moves the call, and the address, along with it.
#pragma once

#include <cstdint>

// Out of line and opaque to the optimizer (noipa): one body, which no caller
// inlines, clones or learns anything from. Compilers without noipa get noinline.
#if __has_cpp_attribute(gnu::noipa)
#define REPAIR_OPAQUE [[gnu::noipa]]
#else
#define REPAIR_OPAQUE [[gnu::noinline]]
#endif

// Inside a REPAIR_OPAQUE function: the address just after its call.
#define REPAIR_CALLER_ADDRESS() \
  reinterpret_cast<std::uintptr_t>(__builtin_extract_return_addr(__builtin_return_address(0)))

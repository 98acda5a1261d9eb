// Where the built program's functions lie, from its symbol table (nm), as
// offsets from the program's load address: what a report's offset is.
#pragma once

#include <string>

namespace repair::e2e {

struct Range {
  unsigned long begin = 0;
  unsigned long end = 0;
  bool Holds(unsigned long offset) const { return offset >= begin && offset < end; }
  bool Found() const { return end != 0; }
};

// The function whose demangled name is `name` (with its parameter list, or
// only up to its "(" for any), or a clone the optimizer made of it
// ("name [clone .constprop.0]"); an empty range when nm cannot list it.
Range FunctionRange(const std::string& name);

}  // namespace repair::e2e

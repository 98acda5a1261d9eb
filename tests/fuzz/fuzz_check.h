// What the fuzz targets share. Each target is a check over one input: under
// libFuzzer a broken property aborts (a finding); in the corpus replay of the
// normal suite it becomes a test failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace repair::fuzz {

using FailureSink = void (*)(const char* target, const std::string& what);
// The default prints the failure and aborts.
void SetFailureSink(FailureSink sink);
void Fail(const char* target, const std::string& what);

// Runs `body(context)` with the running unit's control word set to `control`
// and gives the code of the fault that ended it, or 0 when it ran through.
// `body` must hold no object that needs destroying: a fault jumps out of it.
std::uint32_t RunCatchingFaults(std::uint16_t control, void (*body)(void*), void* context);

// Hex of a byte string, for failure messages.
std::string Hex(const std::uint8_t* data, std::size_t size);

// The checks, one per target; each returns 0 as libFuzzer wants.
int CheckParse(const std::uint8_t* data, std::size_t size);
int CheckRead(const std::uint8_t* data, std::size_t size);
int CheckFormat(const std::uint8_t* data, std::size_t size);
int CheckProgram(const std::uint8_t* data, std::size_t size);
int CheckFpu(const std::uint8_t* data, std::size_t size);

}  // namespace repair::fuzz

// libFuzzer's entry for a target built on its own.
#if defined(REPAIR_FUZZ_ENTRY)
#define REPAIR_FUZZ_TARGET(check)                                                     \
  extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) { \
    return repair::fuzz::check(data, size);                                           \
  }
#else
#define REPAIR_FUZZ_TARGET(check)
#endif

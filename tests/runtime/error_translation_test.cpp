/*
 * Follows error codes on their way to exception objects: pending I/O codes through CreateIoError,
 * fault codes through FaultToKind and CreateFaultError. The fixture first records the program's
 * module and loads the message texts, which the expected messages depend on. Most tests walk a
 * table of codes with the expected class, text or run error number, including codes without a row
 * of their own. Access violations are tested apart because their message is put together from the
 * fault's address and parameters. The last test covers the preallocated objects and the hooks,
 * which exist between install and remove.
 */
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <string>

#include "console/pending_io_error.h"
#include "platform/fault.h"
#include "platform/module.h"
#include "runtime/error_hooks.h"
#include "runtime/error_tables.h"
#include "runtime/fault_error.h"
#include "runtime/io_error.h"

namespace repair::runtime {
namespace {

class ErrorTranslationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::RecordOwnModule();
    LoadErrorTexts();
  }
  // The pending code is shared state, so it is cleared even when a test stops early; a leftover
  // would reach the next test.
  void TearDown() override { console::PendingIoError() = 0; }
};

TEST_F(ErrorTranslationTest, IoErrorTakesTheTableTextOrTheNumberAndClearsTheCode) {
  struct Case {
    std::int32_t code;
    const char* message;
  };
  // Codes with a row give its text and the others their number in signed decimal. Being near a
  // known code is not enough: 106 has a text, 104 and -106 do not. INT32_MIN is the edge case, as
  // its magnitude does not fit in 32 signed bits.
  const Case cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {104, "I/O error 104"},
      {105, "I/O error 105"},
      {112, "I/O error 112"},
      {0, "I/O error 0"},
      {-1, "I/O error -1"},
      {-106, "I/O error -106"},
      {INT32_MIN, "I/O error -2147483648"},
  };
  for (const Case& c : cases) {
    console::PendingIoError() = c.code;
    // CreateIoError takes no argument: it reads the pending code and resets it. It builds an error
    // for 0 as well, so checking that something is pending is up to the caller.
    const EInOutError* error = CreateIoError();
    EXPECT_STREQ(error->ClassName(), "EInOutError");
    EXPECT_STREQ(error->Message(), c.message) << c.code;
    // The object keeps its own copy of the code, which is still readable after the pending one is
    // gone.
    EXPECT_EQ(error->IoErrorCode, c.code);
    EXPECT_EQ(console::PendingIoError(), 0) << c.code;
  }
}

TEST_F(ErrorTranslationTest, FaultCodesToKinds) {
  struct Case {
    std::uint32_t code;
    RunErrorKind kind;
    std::uint8_t fallback;
  };
  // Several codes can share a kind: 0xC000008F, 0xC0000090 and 0xC0000092 are all kInvalidOp.
  // Kinds can share a number too, as kZeroDivide and kDivByZero both give 200. Codes without a
  // kind, 0 among them, become kExternalException with 255.
  const Case cases[] = {
      {0xC0000005, RunErrorKind::kAccessViolation, 216},
      {0xC000008C, RunErrorKind::kRangeError, 201},
      {0xC000008D, RunErrorKind::kUnderflow, 206},
      {0xC000008E, RunErrorKind::kZeroDivide, 200},
      {0xC000008F, RunErrorKind::kInvalidOp, 207},
      {0xC0000090, RunErrorKind::kInvalidOp, 207},
      {0xC0000091, RunErrorKind::kOverflow, 205},
      {0xC0000092, RunErrorKind::kInvalidOp, 207},
      {0xC0000093, RunErrorKind::kUnderflow, 206},
      {0xC0000094, RunErrorKind::kDivByZero, 200},
      {0xC0000095, RunErrorKind::kIntOverflow, 215},
      {0xC0000096, RunErrorKind::kPrivilege, 218},
      {0xC00000FD, RunErrorKind::kStackOverflow, 202},
      {0xC000013A, RunErrorKind::kControlC, 217},
      {0xC000001D, RunErrorKind::kExternalException, 255},
      {0xC0000006, RunErrorKind::kExternalException, 255},
      {0, RunErrorKind::kExternalException, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FaultToKind(c.code), c.kind) << std::hex << c.code;
    EXPECT_EQ(RunErrorNumber(FaultToKind(c.code)), c.fallback) << std::hex << c.code;
  }
}

TEST_F(ErrorTranslationTest, RunErrorNumbersOfTheRaisedKinds) {
  EXPECT_EQ(RunErrorNumber(RunErrorKind::kOutOfMemory), 203);
  EXPECT_EQ(RunErrorNumber(RunErrorKind::kInvalidPointer), 204);
  EXPECT_EQ(RunErrorNumber(RunErrorKind::kRangeError), 201);
  // The cast makes a kind outside those with a number of their own; it has to give 255 too.
  EXPECT_EQ(RunErrorNumber(static_cast<RunErrorKind>(10)), 255);
}

// Builds a record with just a code and an address. Tests of access violations fill in the
// parameters themselves.
platform::FaultRecord Fault(std::uint32_t code, std::uintptr_t address = 0) {
  platform::FaultRecord fault;
  fault.code = code;
  fault.address = address;
  return fault;
}

TEST_F(ErrorTranslationTest, FaultsOfTheTableGetTheRowsClassAndMessage) {
  struct Case {
    std::uint32_t code;
    const char* class_name;
    const char* message;
  };
  // The access violation is absent because its message is not a fixed text. Codes without a row
  // carry their value in the message as bare hex, without padding: 0xAB gives "AB", not
  // "000000AB".
  const Case cases[] = {
      {0xC000008C, "ERangeError", "Range check error"},
      {0xC000008D, "EUnderflow", "Floating point underflow"},
      {0xC000008E, "EZeroDivide", "Floating point division by zero"},
      {0xC000008F, "EInvalidOp", "Invalid floating point operation"},
      {0xC0000090, "EInvalidOp", "Invalid floating point operation"},
      {0xC0000091, "EOverflow", "Floating point overflow"},
      {0xC0000092, "EInvalidOp", "Invalid floating point operation"},
      {0xC0000093, "EUnderflow", "Floating point underflow"},
      {0xC0000094, "EDivByZero", "Division by zero"},
      {0xC0000095, "EIntOverflow", "Integer overflow"},
      {0xC0000096, "EPrivilege", "Privileged instruction"},
      {0xC00000FD, "EStackOverflow", "Stack overflow"},
      {0xC000013A, "EControlC", "Control-C hit"},
      {0xC000001D, "EExternalException", "External exception C000001D"},
      {0x80000002, "EExternalException", "External exception 80000002"},
      {0xAB, "EExternalException", "External exception AB"},
  };
  for (const Case& c : cases) {
    const TObject* error = CreateFaultError(Fault(c.code));
    // Stops the test on a null, since the message check below goes through this pointer.
    ASSERT_NE(error->AsException(), nullptr);
    EXPECT_STREQ(error->ClassName(), c.class_name) << std::hex << c.code;
    EXPECT_STREQ(error->AsException()->Message(), c.message) << std::hex << c.code;
  }
}

// Writes an address the way the messages do: eight digits while it fits in 32 bits, sixteen beyond
// that. 0x10 gives 00000010 and 0x123456789A gives 000000123456789A.
std::string Address(std::uintptr_t value) {
  char text[32];
  if (value > 0xFFFFFFFFU) {
    std::snprintf(text, sizeof text, "%016" PRIXPTR, value);
  } else {
    std::snprintf(text, sizeof text, "%08" PRIXPTR, value);
  }
  return text;
}

// Supplies an address inside this program; the code is never run and never really faults.
[[gnu::noinline]] void FaultingCode() {
  asm volatile("");
}

TEST_F(ErrorTranslationTest, AccessViolationInTheProgramNamesItsModule) {
  const auto at = reinterpret_cast<std::uintptr_t>(&FaultingCode);
  platform::FaultRecord fault = Fault(platform::kFaultAccessViolation, at);
  fault.parameter_count = 2;
  // The first parameter tells the access, 0 for a read and otherwise a write, and the second the
  // address that was accessed. The record's own address is that of the instruction, so the message
  // holds two addresses.
  fault.parameters[0] = 1;
  fault.parameters[1] = 0;
  const TObject* error = CreateFaultError(fault);
  EXPECT_STREQ(error->ClassName(), "EAccessViolation");
  EXPECT_EQ(std::string(error->AsException()->Message()),
            "Access violation at address " + Address(at) +
                " in module 'runtime_tests'. Write of address 00000000");
}

TEST_F(ErrorTranslationTest, AccessViolationOutsideEveryModule) {
  // 0x10 lies in no module, so the message leaves out the "in module" part and goes straight on to
  // the access.
  platform::FaultRecord fault = Fault(platform::kFaultAccessViolation, 0x10);
  fault.parameter_count = 2;
  fault.parameters[0] = 0;
#if UINTPTR_MAX > 0xFFFFFFFFU
  // The width is chosen for each address by itself: in one message the instruction has eight
  // digits and the accessed address sixteen.
  fault.parameters[1] = std::uintptr_t{0x123456789A};
  EXPECT_STREQ(CreateFaultError(fault)->AsException()->Message(),
               "Access violation at address 00000010. Read of address 000000123456789A");
#else
  fault.parameters[1] = 0x1234;
  EXPECT_STREQ(CreateFaultError(fault)->AsException()->Message(),
               "Access violation at address 00000010. Read of address 00001234");
#endif
  fault.parameters[0] = 2;  // any non-zero first parameter is a write
  // With its top bit set this still fits in 32 bits, so it stays at eight digits and is not
  // sign-extended.
  fault.parameters[1] = 0xDEADBEEF;
  EXPECT_STREQ(CreateFaultError(fault)->AsException()->Message(),
               "Access violation at address 00000010. Write of address DEADBEEF");
}

TEST_F(ErrorTranslationTest, PreallocatedObjectsLiveBetweenInstallAndRemove) {
  // Holds as long as no earlier test in the process has left the translation installed, which is
  // why this test also removes it at the end.
  EXPECT_EQ(OutOfMemoryError(), nullptr);
  InstallErrorTranslation();
  // The objects have to exist before any error occurs: when memory has run out, there may be none
  // left to create one.
  ASSERT_NE(OutOfMemoryError(), nullptr);
  ASSERT_NE(InvalidPointerError(), nullptr);
  EXPECT_STREQ(OutOfMemoryError()->ClassName(), "EOutOfMemory");
  EXPECT_STREQ(OutOfMemoryError()->Message(), "Out of memory");
  EXPECT_STREQ(InvalidPointerError()->ClassName(), "EInvalidPointer");
  EXPECT_STREQ(InvalidPointerError()->Message(), "Invalid pointer operation");
  EXPECT_NE(RunErrorHook, nullptr);
  EXPECT_NE(FaultHook, nullptr);
  EXPECT_NE(ReportHook, nullptr);
  // Removal has to undo both halves, the objects and the three hooks. A hook left set would still
  // be called after its objects are gone.
  RemoveErrorTranslation();
  EXPECT_EQ(OutOfMemoryError(), nullptr);
  EXPECT_EQ(InvalidPointerError(), nullptr);
  EXPECT_EQ(RunErrorHook, nullptr);
  EXPECT_EQ(FaultHook, nullptr);
  EXPECT_EQ(ReportHook, nullptr);
}

}  // namespace
}  // namespace repair::runtime

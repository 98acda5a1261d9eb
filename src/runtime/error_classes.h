// The error kinds. Nothing catches them: the report needs only the class name,
// the message and whether an object is an Exception. Objects live in static
// storage, so raising one allocates nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace repair::runtime {

class Exception;

class TObject {
 public:
  TObject() = default;
  TObject(const TObject&) = delete;
  TObject& operator=(const TObject&) = delete;
  virtual ~TObject() = default;

  virtual const char* ClassName() const { return "TObject"; }
  virtual const Exception* AsException() const { return nullptr; }
};

class Exception : public TObject {
 public:
  // Room for the longest access-violation text: two 16-digit addresses and a
  // module name of 260 characters come to 352.
  static constexpr std::size_t kMessageCapacity = 512;

  explicit Exception(const char* message);

  const char* ClassName() const override { return "Exception"; }
  const Exception* AsException() const override { return this; }
  const char* Message() const { return message_; }

 private:
  char message_[kMessageCapacity] = {};
};

// The class name is pasted as a type and a string: parentheses cannot go round it.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define REPAIR_ERROR_CLASS(Name, Base)                       \
  class Name : public Base {                                 \
   public:                                                   \
    using Base::Base;                                        \
    const char* ClassName() const override { return #Name; } \
  }
// NOLINTEND(bugprone-macro-parentheses)

REPAIR_ERROR_CLASS(EHeapException, Exception);
REPAIR_ERROR_CLASS(EOutOfMemory, EHeapException);
REPAIR_ERROR_CLASS(EInvalidPointer, EHeapException);
REPAIR_ERROR_CLASS(EExternal, Exception);
REPAIR_ERROR_CLASS(EExternalException, EExternal);
REPAIR_ERROR_CLASS(EIntError, EExternal);
REPAIR_ERROR_CLASS(EDivByZero, EIntError);
REPAIR_ERROR_CLASS(ERangeError, EIntError);
REPAIR_ERROR_CLASS(EIntOverflow, EIntError);
REPAIR_ERROR_CLASS(EMathError, EExternal);
REPAIR_ERROR_CLASS(EInvalidOp, EMathError);
REPAIR_ERROR_CLASS(EZeroDivide, EMathError);
REPAIR_ERROR_CLASS(EOverflow, EMathError);
REPAIR_ERROR_CLASS(EUnderflow, EMathError);
REPAIR_ERROR_CLASS(EAccessViolation, EExternal);
REPAIR_ERROR_CLASS(EPrivilege, EExternal);
REPAIR_ERROR_CLASS(EStackOverflow, EExternal);
REPAIR_ERROR_CLASS(EControlC, EExternal);

#undef REPAIR_ERROR_CLASS

class EInOutError : public Exception {
 public:
  EInOutError(const char* message, std::int32_t code) : Exception(message), IoErrorCode(code) {}
  const char* ClassName() const override { return "EInOutError"; }

  std::int32_t IoErrorCode;
};

// Storage for the objects that raising creates. A run raises once, twice when
// the report's own flush fails, so a few slots suffice; should they run out,
// the last slot is used again (its object is never looked at once replaced).
namespace error_storage {
inline constexpr std::size_t kSlotCount = 4;
inline constexpr std::size_t kSlotSize = sizeof(EInOutError);
void* NextSlot();
}  // namespace error_storage

// A new error object of kind T, in static storage; never released.
template <class T, class... Args>
T* NewError(Args... args) {
  static_assert(sizeof(T) <= error_storage::kSlotSize && alignof(T) <= alignof(std::max_align_t));
  return ::new (error_storage::NextSlot()) T(args...);
}

}  // namespace repair::runtime

/*
 * Owns the hooks and the two preallocated error objects, and switches them on and off together.
 * Installing makes the objects first and sets the hooks last; removing goes the other way, so no
 * hook is set while an object is missing.
 */
#include <new>

#include "runtime/error_hooks.h"
#include "runtime/error_report.h"
#include "runtime/fault_error.h"
#include "runtime/raise_error.h"
#include "runtime/string_table.h"

namespace repair::runtime {

RunErrorHookProc RunErrorHook = nullptr;
FaultHookProc FaultHook = nullptr;
ReportHookProc ReportHook = nullptr;

namespace {

// Storage of its own for each preallocated object, apart from the slots of raised ones.
template <class T>
class Preallocated {
 public:
  void Make(TextId text) {
    char message[Exception::kMessageCapacity];
    LoadString(text, message, sizeof message);
    // The new object reuses the same bytes, so an earlier one is destroyed first; this makes a
    // repeated install work.
    Release();
    object_ = ::new (storage_) T(message);
  }
  void Release() {
    // Only the destructor runs, because the storage belongs to this holder and was never
    // allocated.
    if (object_ != nullptr) object_->~T();
    object_ = nullptr;
  }
  T* Get() const { return object_; }

 private:
  alignas(T) unsigned char storage_[sizeof(T)] = {};
  T* object_ = nullptr;
};

Preallocated<EOutOfMemory> g_out_of_memory;
Preallocated<EInvalidPointer> g_invalid_pointer;

}  // namespace

void InstallErrorTranslation() {
  g_out_of_memory.Make(TextId::kOutOfMemory);
  g_invalid_pointer.Make(TextId::kInvalidPointer);
  RunErrorHook = &RaiseTranslatedRunError;
  FaultHook = &CreateFaultError;
  ReportHook = &ReportUnhandledError;
}

void RemoveErrorTranslation() {
  RunErrorHook = nullptr;
  FaultHook = nullptr;
  ReportHook = nullptr;
  g_out_of_memory.Release();
  g_invalid_pointer.Release();
}

EOutOfMemory* OutOfMemoryError() {
  return g_out_of_memory.Get();
}
EInvalidPointer* InvalidPointerError() {
  return g_invalid_pointer.Get();
}

}  // namespace repair::runtime

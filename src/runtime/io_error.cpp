/*
 * Turns the pending I/O code into an error object, which RaiseTranslatedRunError then raises; from
 * there on only the object carries the code.
 */
#include "runtime/io_error.h"

#include "console/pending_io_error.h"
#include "runtime/error_tables.h"
#include "runtime/format_text.h"
#include "runtime/string_table.h"

namespace repair::runtime {

EInOutError* CreateIoError() {
  std::int32_t& pending = console::PendingIoError();
  // Copied before the clearing, since `pending` is a reference and would read 0 afterwards.
  const std::int32_t code = pending;
  pending = 0;
  if (const char* message = IoErrorMessage(code)) return NewError<EInOutError>(message, code);
  char format[kTableMessageCapacity];
  LoadString(TextId::kIoErrorNumber, format, sizeof format);
  char message[kTableMessageCapacity];
  FormatText(message, sizeof message, format, {FormatArg::Signed(code)});
  return NewError<EInOutError>(static_cast<const char*>(message), code);
}

}  // namespace repair::runtime

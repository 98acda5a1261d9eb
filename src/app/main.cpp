#include "app/driver.h"
#include "app/floating_point.h"
#include "runtime/console_mode.h"
#include "runtime/startup.h"

int main() {
  using namespace repair;
  // Before start-up, so that even its failures are reported as text.
  runtime::ConsoleMode = true;
  runtime::StartUp({app::InitFloatingPoint, app::ResetFloatingPoint});
  app::RunDriver();
  runtime::Terminate(0);
}

/*
 * The start comes first and the log line after it, so the line tells the real outcome.
 */
#include "engine/product_launch.h"

#include "sys/process.h"

bool LaunchProduct(const WString& program, const WString& workingFolder, const StepLog& log) {
  const bool started = LaunchAsDesktopUser(program, workingFolder);
  LogStep(log, (started ? "started " : "could not start ") + Utf16ToUtf8(program));
  return started;
}

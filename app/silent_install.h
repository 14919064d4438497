#pragma once
#include <functional>
#include <string>

#include "app/installer_options.h"
#include "engine/install_context.h"
#include "engine/install_settings.h"
#include "engine/install_transaction.h"
#include "net/statistics.h"

// An unattended installation (/S): no window, no question, the same session as the wizard, the
// events "inst" and "install" at the start and "succeed" or "error" at the end, and the product
// is not started. What the entry knows before it starts one:
struct SilentRun {
  InstallerOptions options;
  WString arguments;          // the command line after the program name, for the log
  InstallContext context;     // the identity texts; the install folder is set from the options
  WString defaultParent;      // the parent folder when the command line names none
  InstallSettings settings;
  // Sends an event and returns the server's HTTP status (0: no answer).
  std::function<long(const StatisticsEvent&)> sendEvent;
  // What the start found of earlier runs that were cut off (RecoverInterruptedRuns), for the log
  // and, when it left the previous version incomplete, the exit code of a run that fails.
  RecoveryReport recovery;
};

// Runs the installation on the calling thread and returns the process exit code
// (InstallerExitCode). Never waits for input; a stalled download ends at the stall bound.
int RunSilentInstall(SilentRun run);

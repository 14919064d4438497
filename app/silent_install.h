#pragma once
#include <string>

#include "app/installer_options.h"
#include "engine/install_context.h"
#include "engine/install_worker.h"

// An unattended installation (/S): no window, no question, the same worker as the wizard, the
// events "inst" and "install" at the start and "succeed" or "error" at the end, and the product
// is not started. What the entry knows before it starts one:
struct SilentRun {
  InstallerOptions options;
  WString arguments;          // the command line after the program name, for the log
  InstallContext context;     // the identity texts; the install folder is set from the options
  WString defaultParent;      // the parent folder when the command line names none
  InstallSettings settings = InstallSettings::FromBuild();
  std::string statisticsUrl;  // where the events go ("https://host[:port]" and a path prefix)
};

// Runs the installation on the calling thread and returns the process exit code
// (InstallerExitCode). Never waits for input; a stalled download ends at the stall bound.
int RunSilentInstall(SilentRun run);

// The exit code for how the worker ended.
int ExitCodeFor(InstallResult result);

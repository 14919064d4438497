#pragma once
#include "engine/install_result.h"

// Exit codes of the installer, the same on every system, for the wizard and unattended runs.
enum InstallerExitCode {
  kExitInstalled = 0,
  kExitDownloadFailed = 1,
  kExitPackageDamaged = 2,   // too small, not a ZIP archive, damaged data, not the pinned package
  kExitCannotWrite = 3,      // the install folder or the records; the previous version stays
  kExitAlreadyRunning = 4,   // another installer runs (unattended runs only)
  kExitUsage = 5,
  kExitInstalledWithWarnings = 6,  // installed whole; a shortcut or a registration failed
  kExitLeft = 7,             // the person left before the installation finished (the wizard)
  kExitNoWindow = 8,         // the wizard could not open a window (no display)
  kExitPreviousIncomplete = 9,  // failed, and the previous version could not be wholly restored
};

// A few words for the log's last line.
inline const char* ExitCodeMeaning(int code) {
  switch (code) {
    case kExitInstalled: return "installed";
    case kExitDownloadFailed: return "download failed";
    case kExitPackageDamaged: return "package damaged";
    case kExitCannotWrite: return "cannot write";
    case kExitAlreadyRunning: return "another installer is running";
    case kExitUsage: return "usage error";
    case kExitInstalledWithWarnings: return "installed with warnings";
    case kExitLeft: return "left before the installation finished";
    case kExitNoWindow: return "no window could be opened";
    case kExitPreviousIncomplete: return "the previous version may be incomplete";
  }
  return "unknown";
}

inline int ExitCodeFor(InstallResult result) {
  switch (result) {
    case InstallResult::kSucceeded: return kExitInstalled;
    case InstallResult::kSucceededWithWarnings: return kExitInstalledWithWarnings;
    case InstallResult::kDownloadFailed: return kExitDownloadFailed;
    case InstallResult::kPackageDamaged: return kExitPackageDamaged;
    case InstallResult::kCannotWrite: return kExitCannotWrite;
    case InstallResult::kCancelled: return kExitLeft;
    case InstallResult::kFolderInUse: return kExitAlreadyRunning;
    case InstallResult::kPreviousIncomplete: return kExitPreviousIncomplete;
  }
  return kExitCannotWrite;
}

// A run's code, once the start's recovery is known: a run that does not install over a previous
// version left incomplete by an earlier run says so.
inline int ExitCodeForRun(InstallResult result, bool previousIncomplete) {
  return previousIncomplete && !Installed(result) ? kExitPreviousIncomplete : ExitCodeFor(result);
}

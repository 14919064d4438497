#pragma once
#include <string>

// How an installation run ended.
enum class InstallResult {
  kSucceeded,
  kCancelled,       // the person left before the new version was in place: nothing changed
  kDownloadFailed,  // no package of at least 512 bytes after every attempt
  kPackageDamaged,  // not a ZIP archive, damaged data, or not the pinned package
  kCannotWrite,     // the install folder or the records could not be written: nothing changed
  kSucceededWithWarnings,  // installed whole, but a shortcut or a registration failed
  kFolderInUse,     // another run is installing into the same folder: nothing changed
  // The run failed and its undo could not put everything back: the install folder may lack part
  // of the previous version, whose backups stay in a folder that the reason names.
  kPreviousIncomplete,
};

// A run's one outcome, with the reason a failed run gives (for the log).
struct InstallOutcome {
  InstallResult result = InstallResult::kSucceeded;
  std::string reason;
};

// The new version is in place (with or without warnings).
inline bool Installed(InstallResult result) {
  return result == InstallResult::kSucceeded || result == InstallResult::kSucceededWithWarnings;
}

// The statistics event that reports the outcome: "succeed", "error", or none for a cancelled run
// (the person's leaving has been reported as "iclose").
inline const char* OutcomeEvent(InstallResult result) {
  if (Installed(result)) return "succeed";
  return result == InstallResult::kCancelled ? nullptr : "error";
}

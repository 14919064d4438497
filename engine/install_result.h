#pragma once

// How an installation run ended.
enum class InstallResult {
  kSucceeded,
  kCancelled,       // the user confirmed leaving; nothing after the running step was done
  kDownloadFailed,  // no package of at least 512 bytes after every attempt
  kPackageDamaged,  // not a ZIP archive, damaged data, or not the pinned package
  kCannotWrite,     // an entry could not be written into the install folder
};

#pragma once
#include <string>

// Why an install step did not finish. The steps keep their plain results across the module
// boundary (a bool); this names the reason for the failure texts and the install log.
enum class StepError {
  kNone,
  kArchiveNotOpened,   // missing, unreadable or not a ZIP archive
  kArchiveDamaged,     // its directory contradicts itself (entry count, headers)
  kEntryNotRead,       // an entry's header could not be read
  kNameTooLong,        // an entry's name, or its destination, is too long for the platform
  kFolderNotCreated,
  kEntryNotOpened,     // the entry's data could not be opened (unsupported method, bad header)
  kFileNotCreated,     // the destination file could not be created
  kDataDamaged,        // the compressed data is damaged
  kWriteFailed,
  kChecksumMismatch,   // the data inflated but its CRC is wrong
  kHeaderDisagrees,    // the entry's local header names another file than the directory
  kUnexpected,         // anything else, such as running out of memory
};

// A short English text for the log, e.g. "archive damaged".
const char* StepErrorText(StepError error);

// The outcome of a step: the first failure met, and how many items failed. A step that goes on
// after a failure keeps the first reason, which is usually the cause of the others.
struct StepResult {
  StepError error = StepError::kNone;
  int failures = 0;
  int items = 0;  // how many items the step handled, failed ones included

  bool Ok() const { return error == StepError::kNone; }
  void Fail(StepError why) {
    if (why == StepError::kNone) return;
    if (error == StepError::kNone) error = why;
    ++failures;
  }
};

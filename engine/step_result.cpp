/*
 * Maps each step error to a fixed text; the results are string literals, so callers may keep the
 * pointer and must not free it.
 */
#include "engine/step_result.h"

const char* StepErrorText(StepError error) {
  // Without a default label, compilers can warn when a new enumerator has no text here.
  switch (error) {
    case StepError::kNone: return "no error";
    case StepError::kArchiveNotOpened: return "archive cannot be opened";
    case StepError::kArchiveDamaged: return "archive damaged";
    case StepError::kEntryNotRead: return "entry header cannot be read";
    case StepError::kNameTooLong: return "name too long";
    case StepError::kFolderNotCreated: return "folder cannot be created";
    case StepError::kEntryNotOpened: return "entry data cannot be opened";
    case StepError::kFileNotCreated: return "file cannot be created";
    case StepError::kDataDamaged: return "data damaged";
    case StepError::kWriteFailed: return "write failed";
    case StepError::kChecksumMismatch: return "checksum mismatch";
    case StepError::kHeaderDisagrees: return "local header disagrees with the directory";
    case StepError::kUnexpected: return "unexpected failure";
  }
  // Reached only by a value outside the enumerators, such as a cast number.
  return "unknown error";
}

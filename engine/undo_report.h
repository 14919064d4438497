#pragma once
#include <string>
#include <vector>

#include "sys/file_error.h"
#include "sys/text.h"

// What an undo did: the previous version's items it put back, and each step it could not take with
// the system's reason. Whatever could not be put back stays in `keptFolder` (the run folder with
// its backups and journal), which nothing removes; the log and the outcome name it.
struct UndoReport {
  struct Failure {
    WString path;  // in the install folder
    std::string step;  // "could not take out the new", "could not put back the previous"
    FileError error;
    std::string why;  // instead of the system's reason, for a step not tried
  };
  std::vector<WString> restored;
  std::vector<Failure> failures;
  bool recordsRestored = true;
  WString keptFolder;

  bool Whole() const { return failures.empty() && recordsRestored; }
  // One line per failure, then what is kept where; nothing for a whole undo.
  std::vector<std::string> Lines() const;
  // A few words for the outcome: "the previous version could not be wholly restored: ...".
  std::string Summary() const;
};
